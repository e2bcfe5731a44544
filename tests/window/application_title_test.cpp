/*
 * Checks the title derived from a program path, first with a table of paths, then with a name
 * whose first character takes two bytes. Only the file name up to its first dot counts; its first
 * character is kept and the rest is lowered.
 */
#include "application_title.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cardbench::ApplicationTitle;

struct TitleCase {
    const char* programFile;
    const char* title;
};

TEST(ApplicationTitle, FollowsTheProgramFileName)
{
    // Dots in directories such as v1.2 do not cut the name, while the leading dot of .hidden
    // leaves nothing.
    const TitleCase cases[] = {
        {"/usr/bin/cardbench", "cardbench"},
        {"/opt/bench/CardBench", "Cardbench"},
        {"/opt/bench/CARDBENCH.EXE.old", "Cardbench"},
        {"/x/cARDbench", "cardbench"},
        {"/opt/v1.2/Bench", "Bench"},
        {"/x/.hidden", ""},
        {"/x/Q.bin", "Q"},
        {"cardbench", "cardbench"},
#ifdef _WIN32
        {"C:\\Program Files\\Bench.v2\\CARDBENCH.EXE", "Cardbench"},
        {"C:\\Tools/sub\\CardBench.exe", "Cardbench"},
#endif
    };
    for (const TitleCase& c : cases)
        EXPECT_EQ(ApplicationTitle(c.programFile), c.title) << c.programFile;
}

// The first character stays whole even when it takes several bytes, and the
// rest goes through the platform's own lowering.
TEST(ApplicationTitle, KeepsTheFirstCharacterWholeAndLowersTheRestAsThePlatformDoes)
{
    // The stars show which bytes reach the lowering function: the four of RGER, and neither byte
    // of the first character.
    const auto upperToStars = [](std::string_view text) { return std::string(text.size(), '*'); };
    EXPECT_EQ(ApplicationTitle("/x/\xC3\x84RGER.exe", upperToStars), "\xC3\x84****");
    EXPECT_EQ(ApplicationTitle("/x/\xC3\x84RGER.exe"), "\xC3\x84rger");
}

} // namespace
