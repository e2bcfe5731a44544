/*
 * Checks the text that reaches the operator: how a block is joined to what a memo already holds,
 * how a message becomes a captioned report, and how the exception being handled is turned into a
 * message.
 */
#include "error_report_content.h"
#include "memo_append.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace cardbench;

TEST(MemoAppendText, StartsANewLineOnlyAfterAnUnfinishedOne)
{
    EXPECT_EQ(MemoAppendText(0, "2 cards detected", "\r\n"), "2 cards detected\r\n");
    EXPECT_EQ(MemoAppendText(4, "WaitForIRQ got 7", "\r\n"), "\r\nWaitForIRQ got 7\r\n");
    // Empty text after an unfinished line still gives two breaks, one to end that line and one for
    // the empty line itself.
    EXPECT_EQ(MemoAppendText(1, "", "\n"), "\n\n");
    EXPECT_EQ(MemoAppendText(0, "", "\n"), "\n");
}

TEST(ErrorReport, IsCaptionedWithTheTitleAndEndsWithTheUsualFullStop)
{
    const ErrorReportContent report = ErrorReportFor("'$G' is not a valid integer value", "Cardbench");
    EXPECT_EQ(report.caption, "Cardbench");
    EXPECT_EQ(report.text, "'$G' is not a valid integer value.");
    // A message that already ends in a full stop gets no second one.
    EXPECT_EQ(ErrorReportFor("done.", "x").text, "done.");
}

TEST(ErrorReport, NamesWhateverWasThrown)
{
    struct Fault {};
    const auto messageOf = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            // Called inside the handler, because the current exception exists only while it is
            // being handled.
            return CurrentExceptionMessage();
        }
        return std::string("nothing thrown");
    };
    EXPECT_EQ(messageOf([] { throw std::invalid_argument("'$G' is not a valid integer value"); }),
              "'$G' is not a valid integer value");
    EXPECT_EQ(messageOf([] { throw std::string("cable unplugged"); }), "cable unplugged");
    EXPECT_EQ(messageOf([] { throw "cable unplugged"; }), "cable unplugged");
    EXPECT_EQ(messageOf([] { throw 42; }), "An error of unknown kind occurred");
    EXPECT_EQ(messageOf([] { throw Fault{}; }), "An error of unknown kind occurred");
}

} // namespace
