#include "driver_library.h"

#include "card_survey.h"
#include "lorvan_fake_script.h"
#include "port_command.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

using cardbench::BindDriverLibrary;
using cardbench::BoundDriverPath;
using cardbench::DriverConflictError;
using cardbench::DriverLoadError;

std::string RealPath(const char* path)
{
    char resolved[PATH_MAX];
    return realpath(path, resolved) ? resolved : path;
}

std::string LoadErrorOf(const std::string& path)
{
    try {
        BindDriverLibrary(path);
    } catch (const DriverLoadError& error) {
        return error.what();
    }
    return "bound";
}

// One process binds one library: the steps run in order in one test.
TEST(DriverLoader, RefusesWhatIsNotADriverThenBindsOneLibraryForGood)
{
    // Nothing bound by a file that is missing or exports no LORVAN function.
    EXPECT_NE(LoadErrorOf("/nonexistent/libLORVAN.so.1").find("No such file or directory"), std::string::npos);
    const std::string notADriver = LoadErrorOf(NOT_A_DRIVER);
    EXPECT_NE(notADriver.find("undefined symbol: GetNumCards"), std::string::npos) << notADriver;
    EXPECT_NE(notADriver.find("not a LORVAN driver library"), std::string::npos) << notADriver;
    EXPECT_EQ(BoundDriverPath(), "");

    // The fake, bound: the core's calls reach it.
    const std::string bound = BindDriverLibrary(FAKE_LIBRARY);
    EXPECT_EQ(bound, RealPath(FAKE_LIBRARY));
    EXPECT_EQ(BoundDriverPath(), bound);
    // The same file as dlopen sees it, so its controls script what was bound.
    void* fake = dlopen(FAKE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(fake, nullptr);
    auto setCards = reinterpret_cast<decltype(&lorvan_fake_set_cards)>(dlsym(fake, "lorvan_fake_set_cards"));
    auto calls = reinterpret_cast<decltype(&lorvan_fake_calls)>(dlsym(fake, "lorvan_fake_calls"));
    const std::uint32_t cards[] = {0, 0xCA7D, 0, 0x300, 7, 0, 0, 0};
    setCards(cards, 2);
    std::vector<std::string> lines;
    const auto collect = [&](std::string_view line) { lines.emplace_back(line); };
    cardbench::SurveyCards(collect, collect);
    EXPECT_EQ(lines, (std::vector<std::string>{"2 cards detected", "0: CA7D @ 300", "1: error 7 in QueryCardID."}));
    EXPECT_EQ(cardbench::ExecutePortCommand("1+10<00012345"), "1+10<00012345");
    char text[512];
    calls(text, sizeof text);
    EXPECT_NE(std::string(text).find("RelOutPortL(1,10,12345)\n"), std::string::npos) << text;
    dlclose(fake);

    // The same file again, by another name; another file refused, naming both.
    const std::string viaDot = std::string(FAKE_LIBRARY).insert(std::string(FAKE_LIBRARY).rfind('/'), "/.");
    EXPECT_EQ(BindDriverLibrary(viaDot), bound);
    try {
        BindDriverLibrary(NOT_A_DRIVER);
        ADD_FAILURE() << "a second library was bound";
    } catch (const DriverConflictError& conflict) {
        EXPECT_EQ(conflict.bound(), bound);
        EXPECT_EQ(conflict.asked(), NOT_A_DRIVER);
        const std::string message = conflict.what();
        EXPECT_NE(message.find(bound), std::string::npos);
        EXPECT_NE(message.find(NOT_A_DRIVER), std::string::npos);
    }
    EXPECT_EQ(BoundDriverPath(), bound);
}

} // namespace
