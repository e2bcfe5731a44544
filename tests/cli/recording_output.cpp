/*
 * Stores each character a stream writes: with no put area set, every one goes through overflow,
 * which appends it under the mutex and wakes AwaitText.
 */
#include "recording_output.h"

std::string RecordingOutput::Text()
{
    std::lock_guard lock(mutex_);
    return text_;
}

bool RecordingOutput::AwaitText(std::string_view text, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return text_.find(text) != std::string::npos; });
}

RecordingOutput::int_type RecordingOutput::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    std::string line;
    {
        std::lock_guard lock(mutex_);
        if (text_.size() == limit_)
            return traits_type::eof();
        text_ += ch;
        if (ch == '\n')
            line.swap(line_);
        else
            line_ += ch;
    }
    changed_.notify_all();
    // Called after the lock is released, so the callback may itself call Text or AwaitText without
    // deadlock.
    if (ch == '\n' && onLine)
        onLine(line);
    return c;
}
