#include "card_set.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace standin {

namespace {

constexpr std::uint8_t kOpenBus = 0xFF;

// A thread cancelled inside a wait (a condition-variable wait is a
// cancellation point) would leave its entry on a dead stack in the card's
// list, for the next raise to write into: the cancellation waits until the
// wait has returned. Windows threads have no cancellation.
class CancellationHeldOff {
public:
#if defined(_WIN32)
    CancellationHeldOff() = default;
#else
    CancellationHeldOff() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &callers_); }
    ~CancellationHeldOff() { pthread_setcancelstate(callers_, nullptr); }
    CancellationHeldOff(const CancellationHeldOff&) = delete;
    CancellationHeldOff& operator=(const CancellationHeldOff&) = delete;

private:
    int callers_ = PTHREAD_CANCEL_ENABLE;
#endif
};

} // namespace

CardSet& CardSet::Instance()
{
    static CardSet* const instance = new CardSet;
    return *instance;
}

CardSet::CardSet()
    : cards_{Card(0xCA7D0001, 0x300), Card(0xCA7D0002, 0x320)}, timer_(lock_, cards_)
{
}

const Card* CardSet::Find(std::int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return &cards_[static_cast<std::size_t>(index)];
}

std::size_t CardSet::Decoding(std::uint32_t port) const
{
    std::size_t index = 0;
    while (index < cards_.size() && !cards_[index].Decodes(port))
        ++index;
    return index;
}

std::uint8_t CardSet::ReadByte(std::uint32_t port)
{
    const std::size_t index = Decoding(port);
    if (index == cards_.size())
        return kOpenBus;
    const Card& card = cards_[index];
    return card.Read(port - card.Base());
}

void CardSet::WriteByte(std::uint32_t port, std::uint8_t value)
{
    const std::size_t index = Decoding(port);
    if (index == cards_.size())
        return;
    Card& card = cards_[index];
    const std::uint32_t offset = port - card.Base();
    card.Write(offset, value);
    if (offset == reg::kTimer)
        timer_.Restart(index);
}

std::uint32_t CardSet::Read(std::uint32_t port, unsigned bytes)
{
    std::lock_guard lock(lock_);
    std::uint32_t value = 0;
    for (unsigned i = 0; i < bytes; ++i)
        value |= std::uint32_t{ReadByte(port + i)} << (8 * i);
    return value;
}

void CardSet::Write(std::uint32_t port, unsigned bytes, std::uint32_t value)
{
    std::lock_guard lock(lock_);
    for (unsigned i = 0; i < bytes; ++i)
        WriteByte(port + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

std::optional<IrqData> CardSet::WaitForInterrupt(std::int32_t index)
{
    if (!Find(index))
        return std::nullopt;
    [[maybe_unused]] const CancellationHeldOff heldOff; // a no-op on Windows
    std::unique_lock lock(lock_);
    return cards_[static_cast<std::size_t>(index)].Interrupt().Wait(lock);
}

} // namespace standin
