#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <limits>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

// Standard output for a test run: keeps what is written, lets another thread
// wait for a text to appear, calls back at each line, and after `limit`
// characters fails like a full disk.
class RecordingOutput : public std::streambuf {
public:
    explicit RecordingOutput(std::size_t limit = std::numeric_limits<std::size_t>::max())
        : limit_(limit)
    {
    }

    std::string Text();
    // Blocks until the output holds text; false on time-out.
    bool AwaitText(std::string_view text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Runs on the writing thread with each whole line, without its line break.
    std::function<void(const std::string&)> onLine;

protected:
    int_type overflow(int_type c) override;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    std::string line_;
    std::size_t limit_;
};
