#pragma once

#include "card.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace standin {

// Raises each card's interrupt every n x 10 ms while its timer register holds
// a nonzero n. One thread serves all cards; it starts with the first nonzero
// period and is detached, so the process may end while it sleeps (it only
// touches the card set, which is never destroyed).
class InterruptTimer {
public:
    InterruptTimer(std::mutex& lock, std::span<Card> cards);

    // Call under the lock after the card's timer register was written: the
    // next raise comes one full period from now, or never for 0.
    void Restart(std::size_t card);

private:
    using Clock = std::chrono::steady_clock;

    void Run();
    std::optional<Clock::time_point> EarliestDue() const;

    std::mutex& lock_;
    std::span<Card> cards_;
    std::vector<std::optional<Clock::time_point>> due_;
    std::condition_variable changed_;
    bool started_ = false;
};

} // namespace standin
