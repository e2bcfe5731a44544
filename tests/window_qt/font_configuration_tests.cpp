// Loading the user's font set-up ahead of Qt. Fontconfig keeps it in one
// process-wide configuration, so every case runs in a child process of its
// own.

#include "font_configuration.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

using cardbench::LoadFontConfiguration;

namespace {

std::set<std::string> Strings(FcStrList* list)
{
    std::set<std::string> strings;
    while (const FcChar8* string = FcStrListNext(list))
        strings.insert(reinterpret_cast<const char*>(string));
    FcStrListDone(list);
    return strings;
}

// How many configuration files the configuration knows of, loaded or not.
int CataloguedFiles(FcConfig* config)
{
    FcConfigFileInfoIter file;
    FcConfigFileInfoIterInit(config, &file);
    int count = 0;
    do {
        FcChar8* name = nullptr;
        if (FcConfigFileInfoIterGet(config, &file, &name, nullptr, nullptr))
            ++count;
        FcStrFree(name);
    } while (FcConfigFileInfoIterNext(config, &file));
    return count;
}

// The font fontconfig picks for a request, with all it would render it by.
std::string Match(FcConfig* config, const char* request)
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    std::string text = "no match";
    if (match) {
        FcChar8* unparsed = FcNameUnparse(match);
        text = reinterpret_cast<const char*>(unparsed);
        FcStrFree(unparsed);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return text;
}

bool Check(bool condition, const char* what)
{
    if (!condition)
        std::fprintf(stderr, "failed: %s\n", what);
    return condition;
}

int Fonts(FcConfig* config)
{
    const FcFontSet* fonts = FcConfigGetFonts(config, FcSetSystem);
    return fonts ? fonts->nfont : 0;
}

// Ends a case's process, handing fontconfig's state back first so that a
// leak checker sees only leaks of the code under test.
[[noreturn]] void Exit(bool passed)
{
    FcFini();
    std::exit(passed ? 0 : 1);
}

} // namespace

TEST(FontConfiguration, LoadsTheUsersSetUpWithoutTheTemplateCatalogue)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            LoadFontConfiguration();
            FcConfig* loaded = FcConfigGetCurrent();
            FcConfig* standard = FcInitLoadConfigAndFonts();
            bool same = Check(standard != nullptr, "fontconfig loads its own configuration");
            same = same && Check(CataloguedFiles(loaded) < CataloguedFiles(standard),
                                 "the loaded configuration skipped the template catalogue");
            same = same && Check(Strings(FcConfigGetConfigFiles(loaded))
                                     == Strings(FcConfigGetConfigFiles(standard)),
                                 "the same configuration files");
            same = same && Check(Strings(FcConfigGetCacheDirs(loaded))
                                     == Strings(FcConfigGetCacheDirs(standard)),
                                 "the same cache directories");
            same = same && Check(Fonts(loaded) > 0 && Fonts(loaded) == Fonts(standard),
                                 "the same fonts");
            for (const char* request : {"MS Sans Serif:pixelsize=11", "sans-serif", "monospace:bold",
                                        "serif:italic:pixelsize=13"})
                same = same && Check(Match(loaded, request) == Match(standard, request), request);
            if (standard)
                FcConfigDestroy(standard);
            Exit(same);
        },
        testing::ExitedWithCode(0), "");
}

// Where the set-up cannot be loaded as it stands, fontconfig's own start
// repairs it as before: a built-in fallback without fonts.conf, its default
// cache directories without a <cachedir>.
TEST(FontConfiguration, LeavesAnIncompleteSetUpToFontconfigsFallbacks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string withoutCacheDirectory = testing::TempDir() + "cardbench-fonts-no-cachedir.conf";
    if (std::FILE* file = std::fopen(withoutCacheDirectory.c_str(), "w")) {
        std::fputs("<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts</dir></fontconfig>\n",
                   file);
        std::fclose(file);
    }
    for (const std::string& configurationFile :
         {std::string("/nonexistent/fonts.conf"), withoutCacheDirectory}) {
        SCOPED_TRACE(configurationFile);
        EXPECT_EXIT(
            {
                setenv("FONTCONFIG_FILE", configurationFile.c_str(), 1);
                LoadFontConfiguration();
                FcConfig* current = FcConfigGetCurrent();
                const bool repaired = Check(Fonts(current) > 0, "fonts found")
                    && Check(!Strings(FcConfigGetCacheDirs(current)).empty(), "a cache directory");
                Exit(repaired);
            },
            testing::ExitedWithCode(0), "");
    }
    std::remove(withoutCacheDirectory.c_str());
}
