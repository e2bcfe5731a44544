// The application manifests built into cardbench.exe and cardbench-cli.exe,
// read back from the program files beside this one as Windows reads them:
// resource 1 of type RT_MANIFEST.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace {

struct ManifestCase {
    const wchar_t* program;
    std::vector<std::string> entries;
};

std::wstring Beside(const wchar_t* program)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring beside(path);
    return beside.substr(0, beside.find_last_of(L"\\/") + 1) + program;
}

// The manifest's text with every run of white space made one space, so that
// an entry is found however the file is laid out.
std::string ManifestOf(const wchar_t* program)
{
    const HMODULE file = LoadLibraryExW(Beside(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!file)
        return "(cannot open the program file)";
    std::string text = "(no resource 1 of type RT_MANIFEST)";
    if (const HRSRC found = FindResourceW(file, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        const auto* data = static_cast<const char*>(LockResource(LoadResource(file, found)));
        const std::string raw(data, SizeofResource(file, found));
        text.clear();
        for (char c : raw) {
            const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            if (!space)
                text += c;
            else if (!text.empty() && text.back() != ' ')
                text += ' ';
        }
    }
    FreeLibrary(file);
    return text;
}

const std::vector<std::string> kBothPrograms = {
    R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
    R"(<supportedOS Id="{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"/>)", // Windows 7
    R"(<supportedOS Id="{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"/>)", // Windows 8
    R"(<supportedOS Id="{1f676c76-80e1-4239-95bb-83d0f6d0da78}"/>)", // Windows 8.1
    R"(<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>)", // Windows 10 and 11
};

std::vector<std::string> WithBoth(std::vector<std::string> own)
{
    own.insert(own.begin(), kBothPrograms.begin(), kBothPrograms.end());
    return own;
}

TEST(Manifest, EachProgramCarriesEveryEntry)
{
    const ManifestCase cases[] = {
        {L"cardbench.exe",
         WithBoth({
             R"(<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0" )"
             R"(processorArchitecture="x86" publicKeyToken="6595b64144ccf1df" language="*"/>)",
             R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
             R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">)"
             R"(PerMonitorV2</dpiAwareness>)",
         })},
        {L"cardbench-cli.exe", kBothPrograms},
    };
    for (const ManifestCase& c : cases) {
        const std::string manifest = ManifestOf(c.program);
        SCOPED_TRACE(std::string(c.program, c.program + wcslen(c.program)) + ": " + manifest);
        EXPECT_EQ(manifest.rfind("<?xml", 0), 0u);
        for (const std::string& entry : c.entries)
            EXPECT_NE(manifest.find(entry), std::string::npos) << entry;
    }
}

// The console program asks for no window settings: it draws none.
TEST(Manifest, TheConsoleProgramDeclaresNoWindowSettings)
{
    const std::string manifest = ManifestOf(L"cardbench-cli.exe");
    ASSERT_NE(manifest.find("asInvoker"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("dpiAware"), std::string::npos);
    EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);
}

} // namespace
