#include "conversion_error.h"
#include "port_command.h"

#include <lorvan_fake.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cardbench::ConversionError;
using cardbench::ExecutePortCommand;

namespace {

struct Case {
    const char* command;
    std::uint32_t readValue; // what the fake returns for any read
    std::vector<std::string> calls;
    const char* answer;
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.command << '"'; }

class PortCommand : public testing::TestWithParam<Case> {
protected:
    void SetUp() override { fake::Reset(); }
};

TEST_P(PortCommand, MakesOneCallAndAnswersWithARepeatableCommand)
{
    const Case& c = GetParam();
    fake::SetReadValue(c.readValue);
    EXPECT_EQ(ExecutePortCommand(c.command), c.answer);
    EXPECT_EQ(fake::Calls(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Widths, PortCommand, testing::Values(
    Case{"300<00", 0, {"OutPortB(300,0)"}, "300<00"},
    Case{"300<5", 0, {"OutPortB(300,5)"}, "300<05"},
    Case{"300<1FF", 0, {"OutPort(300,1FF)"}, "300<01FF"},
    Case{"300<ABCD", 0, {"OutPort(300,ABCD)"}, "300<ABCD"},
    Case{"2+10<12345", 0, {"RelOutPortL(2,10,12345)"}, "2+10<00012345"},
    Case{"300<FFFFFFFF", 0, {"OutPortL(300,FFFFFFFF)"}, "300<FFFFFFFF"},
    Case{"300<000000000", 0, {"OutPortL(300,0)"}, "300<0000000000"},
    Case{"300<0000000000000001", 0, {"OutPortL(300,1)"}, "300<0000000000000001"},
    Case{"300>00", 0x5A, {"InPortB(300)"}, "300>5A"},
    Case{"300>FF", 0x5A, {"InPortB(300)"}, "300>5A"},
    Case{"300>000", 0x1234, {"InPort(300)"}, "300>1234"},
    Case{"0a+4>0000", 0x1234, {"RelInPort(A,4)"}, "A+4>1234"},
    Case{"1+4>00", 0x7F, {"RelInPortB(1,4)"}, "1+4>7F"},
    Case{"1+4>00000", 0xDEADBEEF, {"RelInPortL(1,4)"}, "1+4>DEADBEEF"},
    Case{"300>12345678", 7, {"InPortL(300)"}, "300>00000007"}
));

INSTANTIATE_TEST_SUITE_P(CardPrefix, PortCommand, testing::Values(
    // Card 0 is a card: relative. A negative card means none: absolute.
    Case{"0+1F<01", 0, {"RelOutPortB(0,1F,1)"}, "0+1F<01"},
    Case{"FFFFFFFF+300<00", 0, {"OutPortB(300,0)"}, "300<00"},
    Case{"80000000+300>00", 0x12, {"InPortB(300)"}, "300>12"},
    Case{"7FFFFFFF+300<00", 0, {"RelOutPortB(7FFFFFFF,300,0)"}, "7FFFFFFF+300<00"},
    Case{"0000000300<00", 0, {"OutPortB(300,0)"}, "300<00"},
    Case{"FFFFFFFF<00", 0, {"OutPortB(FFFFFFFF,0)"}, "FFFFFFFF<00"}
));

INSTANTIATE_TEST_SUITE_P(NoOperator, PortCommand, testing::Values(
    Case{"", 0, {}, "Error in \"\"."},
    Case{"300", 0, {}, "Error in \"300\"."},
    Case{"ff+300", 0, {}, "Error in \"300\"."},
    Case{"1+2+3", 0, {}, "Error in \"2+3\"."},
    Case{"Error in \"300\".", 0, {}, "Error in \"Error in \"300\".\"."}
));

// An answer line repeats exactly the access that produced it, also at the
// edges of the width rule.
INSTANTIATE_TEST_SUITE_P(AnswersRepeatTheirAccess, PortCommand, testing::Values(
    // An 8-bit read answers with the low 8 bits. The library returns 16 bits
    // even for a byte port, but only the low 8 come from the port, and a
    // 3- or 4-digit answer would run again as a 16-bit read.
    Case{"300>00", 0x1234, {"InPortB(300)"}, "300>34"},
    Case{"1+4>0", 0xFFFF, {"RelInPortB(1,4)"}, "1+4>FF"},
    // Seventeen or more value characters answer with 16 digits, which run
    // again as a 32-bit write; the value's own digits ("0") would be a byte write.
    Case{"300<00000000000000000", 0, {"OutPortL(300,0)"}, "300<0000000000000000"},
    Case{"300<000000000000000000012345", 0, {"OutPortL(300,12345)"}, "300<0000000000012345"}
));

TEST(PortCommandRepeat, AnswerLinesRunAgainAsTheSameAccess)
{
    fake::Reset();
    fake::SetReadValue(0xABCD);
    for (const char* command : {"300>00", "2+4>0000", "300<000000000000000000001", "7+1<12345"}) {
        SCOPED_TRACE(command);
        fake::ClearCalls();
        const std::string answer = ExecutePortCommand(command);
        const std::vector<std::string> first = fake::Calls();
        fake::ClearCalls();
        const std::string again = ExecutePortCommand(answer);
        EXPECT_EQ(fake::Calls(), first);
        EXPECT_EQ(again, answer);
    }
}

TEST(PortCommandErrors, ConversionFailsBeforeAnyCallNamingTheFirstBadNumber)
{
    const struct {
        const char* command;
        const char* message;
    } cases[] = {
        {"300>", "'$' is not a valid integer value"},
        {"300>ZZ", "'$ZZ' is not a valid integer value"},
        {"<00", "'$' is not a valid integer value"},
        {"zz+300", "'$zz' is not a valid integer value"},
        {"300<+5", "'$300<' is not a valid integer value"},
        {"300<>00", "'$>00' is not a valid integer value"},
        {"xx<yy", "'$xx' is not a valid integer value"},
        {"300 <00", "'$300 ' is not a valid integer value"},
        {"300<00 ", "'$00 ' is not a valid integer value"},
        {"300<-1", "'$-1' is not a valid integer value"},
        {"0x300<00", "'$0x300' is not a valid integer value"},
        {"100000000<00", "'$100000000' is not a valid integer value"},
        {"+300<00", "'$' is not a valid integer value"},
    };
    fake::Reset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        try {
            ExecutePortCommand(c.command);
            ADD_FAILURE() << "executed";
        } catch (const ConversionError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_TRUE(fake::Calls().empty());
}

} // namespace
