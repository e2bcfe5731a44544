// The buffers between cardbench-cli and its standard streams: answers are
// written before each read that may block, and failures end the run.

#include "command_runner.h"
#include "input_buffer.h"
#include "output_buffer.h"

#include <lorvan_fake.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using cardbench::cli::CommandRunner;
using cardbench::cli::InputBuffer;
using cardbench::cli::IoResult;
using cardbench::cli::OutputBuffer;

// Standard input as a script of reads: each read returns the next chunk
// (end of input after the last), and notes what had been written by then.
struct ScriptedInput {
    ScriptedInput(std::vector<std::string> chunks, const std::string& written)
        : chunks(std::move(chunks)), written(written)
    {
    }

    std::vector<std::string> chunks;
    const std::string& written;
    std::vector<std::string> writtenAtRead;

    IoResult Read(char* buffer, std::size_t size)
    {
        writtenAtRead.push_back(written);
        const std::size_t index = writtenAtRead.size() - 1;
        if (index >= chunks.size())
            return {0, 0};
        EXPECT_LE(chunks[index].size(), size);
        std::memcpy(buffer, chunks[index].data(), chunks[index].size());
        return {chunks[index].size(), 0};
    }
};

// Standard output as a record of writes; fails every write from failAt on.
struct RecordedOutput {
    std::string written;
    int writes = 0;
    int failAt = -1;
    int error = ENOSPC;

    IoResult Write(const char* data, std::size_t size)
    {
        if (writes++ == failAt || (failAt >= 0 && writes > failAt))
            return {0, error};
        written.append(data, size);
        return {size, 0};
    }
};

class Pipes : public testing::Test {
protected:
    void SetUp() override { fake::Reset(); }

    RecordedOutput output;
    OutputBuffer outBuffer{[this](const char* data, std::size_t size) { return output.Write(data, size); }};
    std::ostream out{&outBuffer};
    std::ostringstream err;
    CommandRunner runner{out, err, false};
};

TEST_F(Pipes, AnswersAreWrittenBeforeEachReadAndOnlyThen)
{
    // The second chunk ends inside a command: the answers to the whole lines
    // before it are out before the read that completes it.
    ScriptedInput input({"300<01\n300<02\n", "300<03\n300<0", "4\n"}, output.written);
    InputBuffer inBuffer([&](char* buffer, std::size_t size) { return input.Read(buffer, size); }, &out);
    std::istream in(&inBuffer);

    EXPECT_TRUE(runner.RunLines(in));
    EXPECT_EQ(input.writtenAtRead, (std::vector<std::string>{
                                       "",
                                       "300<01\n300<02\n",
                                       "300<01\n300<02\n300<03\n",
                                       "300<01\n300<02\n300<03\n300<04\n",
                                   }));
    // One write per read that had answers before it, none per answer.
    EXPECT_EQ(output.writes, 3);
    EXPECT_EQ(inBuffer.Error(), 0);
}

TEST_F(Pipes, AFailedWriteEndsTheInputWithoutReadingMore)
{
    output.failAt = 0;
    ScriptedInput input({"300<01\n300<02\n", "300<03\n"}, output.written);
    InputBuffer inBuffer([&](char* buffer, std::size_t size) { return input.Read(buffer, size); }, &out);
    std::istream in(&inBuffer);

    EXPECT_FALSE(runner.RunLines(in));
    EXPECT_EQ(input.writtenAtRead.size(), 1u); // the first read only
    EXPECT_EQ(fake::Calls(), (std::vector<std::string>{"OutPortB(300,1)", "OutPortB(300,2)"}));
    EXPECT_EQ(outBuffer.Error(), ENOSPC);
    EXPECT_EQ(output.writes, 1);
}

TEST_F(Pipes, AReadErrorEndsTheInputForGood)
{
    int reads = 0;
    InputBuffer inBuffer(
        [&](char* buffer, std::size_t) {
            if (++reads == 1) {
                std::memcpy(buffer, "300<01\n300<0", 12);
                return IoResult{12, 0};
            }
            return IoResult{0, EIO};
        },
        &out);
    std::istream in(&inBuffer);

    EXPECT_TRUE(runner.RunLines(in));
    EXPECT_TRUE(in.bad());
    EXPECT_EQ(inBuffer.Error(), EIO);
    // "300<0" may be the start of "300<0F" or "300<0000": it does not run.
    EXPECT_EQ(fake::Calls(), std::vector<std::string>{"OutPortB(300,1)"});
    EXPECT_EQ(output.written, "300<01\n");

    in.clear();
    EXPECT_TRUE(runner.RunLines(in));
    EXPECT_EQ(reads, 2);
}

TEST(OutputBuffer, WritesFullBlocksAndStopsForGoodAtTheFirstFailure)
{
    RecordedOutput output;
    std::vector<std::string> blocks;
    output.failAt = 2;
    output.error = EPIPE;
    OutputBuffer buffer(
        [&](const char* data, std::size_t size) {
            blocks.emplace_back(data, size);
            return output.Write(data, size);
        },
        4);
    std::ostream out(&buffer);

    out << "abcdefghij";
    EXPECT_TRUE(out.good());
    EXPECT_EQ(blocks, (std::vector<std::string>{"abcd", "efgh"}));
    EXPECT_TRUE(out.flush().bad()); // "ij" fails
    EXPECT_EQ(buffer.Error(), EPIPE);

    out.clear();
    out << "klmnopqrst" << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(output.writes, 3); // nothing tried after the failure
    EXPECT_EQ(output.written, "abcdefgh");
}

TEST(OutputBuffer, AReaderSeenGoneFailsItAsAWriteWould)
{
    RecordedOutput output;
    OutputBuffer buffer([&](const char* data, std::size_t size) { return output.Write(data, size); }, 16);
    std::ostream out(&buffer);
    out << "ab";
    buffer.Fail(EPIPE);
    buffer.Fail(EIO); // the first reason stays
    EXPECT_TRUE(out.flush().bad());
    EXPECT_EQ(buffer.Error(), EPIPE);
    out.clear();
    out << "cd" << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(output.writes, 0) << "what was buffered is dropped, and nothing is written after";
}

} // namespace
