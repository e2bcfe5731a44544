/*
 * Checks how commands and their answers reach the history list, using a list that records each
 * step and the fake library's call log. RunIOCommand makes the port access first, then appends the
 * answer, selects its row and clears the selection. RunSelectedHistoryLine passes the selected
 * line through the same path again. Comparing both records pins down the order of the steps and
 * what remains after a failure.
 */
#include "command_history.h"

#include "lorvan_fake.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace cardbench;

// Records what the rule does to the list, in order.
class RecordingHistory : public HistoryList {
public:
    // Returns the new line's row, which the code under test then selects. A full list throws
    // before anything is recorded.
    int Append(std::string_view line) override
    {
        if (lines.size() == capacity)
            throw std::runtime_error("Unable to insert a line");
        lines.emplace_back(line);
        steps.push_back("append " + std::string(line));
        return int(lines.size()) - 1;
    }
    void Select(int row) override
    {
        selected = row;
        steps.push_back("select " + std::to_string(row));
    }
    void ClearSelection() override
    {
        selected.reset();
        steps.push_back("clear");
    }
    std::optional<std::string> SelectedLine() const override
    {
        // The row is not range-checked, so a test that sets selected itself must name an existing
        // line.
        return selected ? std::optional(lines[std::size_t(*selected)]) : std::nullopt;
    }

    std::vector<std::string> lines;
    std::vector<std::string> steps;
    std::optional<int> selected;
    std::size_t capacity = 100;
};

class CommandHistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake::Reset();
        // Reads now answer 7F, which is how "1+4>00" comes back as "1+4>7F".
        fake::SetReadValue(0x7F);
    }
    RecordingHistory history;
};

TEST_F(CommandHistoryTest, AnswerGoesToTheEndIntoViewAndUnselected)
{
    RunIOCommand("1+4>00", history);
    RunIOCommand("300<AB", history);
    EXPECT_EQ(history.lines, (std::vector<std::string>{"1+4>7F", "300<AB"}));
    EXPECT_EQ(history.steps,
              (std::vector<std::string>{"append 1+4>7F", "select 0", "clear", "append 300<AB", "select 1", "clear"}));
    EXPECT_EQ(fake::Calls(), (std::vector<std::string>{"RelInPortB(1,4)", "OutPortB(300,AB)"}));
}

TEST_F(CommandHistoryTest, ConversionErrorLeavesBeforeAnythingIsAdded)
{
    // A good command first puts one line in the list, so a size of 1 at the end shows that the bad
    // one, with G as a digit, added nothing.
    RunIOCommand("300<00", history);
    fake::ClearCalls();
    EXPECT_THROW(RunIOCommand("30G<00", history), std::exception);
    EXPECT_EQ(history.lines.size(), 1u);
    EXPECT_TRUE(fake::Calls().empty());
}

TEST_F(CommandHistoryTest, FullListRefusesTheAnswerAfterTheAccess)
{
    // With no room at all the first append throws, yet the port write is still logged because it
    // comes before the append.
    history.capacity = 0;
    try {
        RunIOCommand("300<12", history);
        FAIL() << "a full list took a line";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to insert a line");
    }
    EXPECT_EQ(fake::Calls(), (std::vector<std::string>{"OutPortB(300,12)"}));
}

TEST_F(CommandHistoryTest, DoubleClickRunsTheSelectedLineAgainAndLeavesItInPlace)
{
    RunIOCommand("300>00", history);
    RunIOCommand("1+4>00", history);
    RunSelectedHistoryLine(history); // nothing selected: nothing happens
    EXPECT_EQ(history.lines.size(), 2u);

    history.selected = 0;
    history.steps.clear();
    fake::ClearCalls();
    RunSelectedHistoryLine(history);
    EXPECT_EQ(history.lines, (std::vector<std::string>{"300>7F", "1+4>7F", "300>7F"}));
    // The first clear comes before the command runs again; the other three steps are the usual
    // ones for an answer, which lands in row 2 while row 0 stays as it was.
    EXPECT_EQ(history.steps, (std::vector<std::string>{"clear", "append 300>7F", "select 2", "clear"}));
    EXPECT_FALSE(history.selected);
    EXPECT_EQ(fake::Calls(), (std::vector<std::string>{"InPortB(300)"}));
}

} // namespace
