#include "interrupt_timer.h"

#include <system_error>
#include <thread>

namespace standin {

namespace {

constexpr std::chrono::milliseconds kTick{10};

} // namespace

InterruptTimer::InterruptTimer(std::mutex& lock, std::span<Card> cards)
    : lock_(lock), cards_(cards), due_(cards.size())
{
}

void InterruptTimer::Restart(std::size_t card)
{
    const std::uint8_t n = cards_[card].TimerPeriod();
    if (n == 0)
        due_[card].reset();
    else
        due_[card] = Clock::now() + n * kTick;

    if (!started_ && n != 0) {
        try {
            std::thread([this] { Run(); }).detach();
            started_ = true;
        } catch (const std::system_error&) {
            // No thread to be had: the timer stays silent until the next write
            // tries again. A C caller must not see an exception.
        }
    }
    changed_.notify_one();
}

std::optional<InterruptTimer::Clock::time_point> InterruptTimer::EarliestDue() const
{
    std::optional<Clock::time_point> earliest;
    for (const auto& due : due_)
        if (due && (!earliest || *due < *earliest))
            earliest = due;
    return earliest;
}

void InterruptTimer::Run()
{
    std::unique_lock lock(lock_);
    for (;;) {
        if (const auto next = EarliestDue())
            changed_.wait_until(lock, *next);
        else
            changed_.wait(lock);

        const auto now = Clock::now();
        for (std::size_t card = 0; card < cards_.size(); ++card) {
            auto& due = due_[card];
            if (!due || *due > now)
                continue;
            cards_[card].RaiseInterrupt();
            // Keep the rhythm; after a stall skip the missed ticks instead of
            // firing a burst of them.
            const auto period = cards_[card].TimerPeriod() * kTick;
            *due += period;
            if (*due <= now)
                *due = now + period;
        }
    }
}

} // namespace standin
