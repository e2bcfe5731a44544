#include "conversion_error.h"
#include "error_text.h"
#include "hex.h"

#include <gtest/gtest.h>

#include <climits>

using namespace cardbench;

TEST(ParseHex, AcceptsDigitsOfEitherCaseWithAnyLeadingZeros)
{
    EXPECT_EQ(ParseHex("0"), 0);
    EXPECT_EQ(ParseHex("300"), 0x300);
    EXPECT_EQ(ParseHex("aBcD"), 0xABCD);
    EXPECT_EQ(ParseHex("0000000000000300"), 0x300);
    EXPECT_EQ(ParseHex("7FFFFFFF"), INT32_MAX);
    EXPECT_EQ(ParseHex("80000000"), INT32_MIN);
    EXPECT_EQ(ParseHex("FFFFFFFF"), -1);
    EXPECT_EQ(ParseHex("000FFFFFFFF"), -1);
}

TEST(ParseHex, RejectsAnythingButPlainHexDigitsNamingTheConvertedText)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "'$' is not a valid integer value"},
        {"ZZ", "'$ZZ' is not a valid integer value"},
        {"100000000", "'$100000000' is not a valid integer value"},
        {"-1", "'$-1' is not a valid integer value"},
        {"+1", "'$+1' is not a valid integer value"},
        {"0x10", "'$0x10' is not a valid integer value"},
        {"$10", "'$$10' is not a valid integer value"},
        {" 10", "'$ 10' is not a valid integer value"},
        {"10 ", "'$10 ' is not a valid integer value"},
        {"1 0", "'$1 0' is not a valid integer value"},
        {"g", "'$g' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseHex(c.text);
            ADD_FAILURE() << "converted";
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(FormatHex, UpperCaseUnsignedWithMinimumDigitsUpToSixteen)
{
    EXPECT_EQ(FormatHex(0), "0");
    EXPECT_EQ(FormatHex(0xABC), "ABC");
    EXPECT_EQ(FormatHex(0xFFFFFFFF), "FFFFFFFF");
    EXPECT_EQ(FormatHex(5, 2), "05");
    EXPECT_EQ(FormatHex(0x12345, 2), "12345"); // never cut short
    EXPECT_EQ(FormatHex(0, 16), "0000000000000000");
    EXPECT_EQ(FormatHex(0, 17), "0"); // a larger minimum is ignored
}

TEST(FormatDecimal, StatusesUnsignedAndCountsSigned)
{
    EXPECT_EQ(FormatUnsigned(0xFFFFFFFF), "4294967295");
    EXPECT_EQ(FormatUnsigned(0), "0");
    EXPECT_EQ(FormatSigned(-1), "-1");
    EXPECT_EQ(FormatSigned(INT32_MIN), "-2147483648");
}

TEST(ErrorReportText, AddsAFullStopOnlyAfterCharactersAboveIt)
{
    EXPECT_EQ(ErrorReportText("'$ZZ' is not a valid integer value"),
              "'$ZZ' is not a valid integer value.");
    EXPECT_EQ(ErrorReportText(""), "");
    EXPECT_EQ(ErrorReportText("done."), "done.");
    EXPECT_EQ(ErrorReportText("stop!"), "stop!");
    EXPECT_EQ(ErrorReportText("why?"), "why?.");
    EXPECT_EQ(ErrorReportText("3"), "3.");
    EXPECT_EQ(ErrorReportText("a-"), "a-");
}
