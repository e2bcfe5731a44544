/*
 * Lets a C caller drive the scripted fake: each function turns raw arrays, milliseconds and int
 * flags into the C++ types of namespace fake, and hands results back as plain numbers or text.
 */
#include "lorvan_fake_script.h"

#include "lorvan_fake.h"

#include <algorithm>
#include <cstring>

namespace {

std::array<std::uint8_t, 3> Data(const uint8_t* data)
{
    // Zeroed first, so a null pointer yields three zero bytes.
    std::array<std::uint8_t, 3> bytes{};
    if (data)
        std::copy(data, data + 3, bytes.begin());
    return bytes;
}

} // namespace

extern "C" {

void lorvan_fake_reset(void) { fake::Reset(); }

void lorvan_fake_set_cards(const uint32_t* cards, size_t count)
{
    std::vector<fake::Card> list;
    // Card 1, for example, is read from cards[4] to cards[7].
    for (size_t i = 0; i < count; ++i)
        list.push_back({cards[4 * i], cards[4 * i + 1], cards[4 * i + 2], cards[4 * i + 3]});
    fake::SetCards(list);
}

void lorvan_fake_set_num_cards(int32_t count) { fake::SetNumCards(count); }
void lorvan_fake_set_read_value(uint32_t value) { fake::SetReadValue(value); }
void lorvan_fake_set_recording(int on) { fake::SetRecording(on != 0); }

size_t lorvan_fake_calls(char* text, size_t size)
{
    std::string all;
    for (const std::string& call : fake::Calls())
        all += call + '\n';
    // With size 0 nothing is written, and size - 1 below cannot wrap round to a huge count.
    if (size > 0) {
        const size_t copied = std::min(all.size(), size - 1);
        std::memcpy(text, all.data(), copied);
        text[copied] = '\0';
    }
    // The full length without the NUL, even when the copy was cut short.
    return all.size();
}

void lorvan_fake_clear_calls(void) { fake::ClearCalls(); }
size_t lorvan_fake_pending_waits(void) { return fake::PendingWaits(); }

int lorvan_fake_await_pending_waits(size_t count, int timeout_ms)
{
    return fake::AwaitPendingWaits(count, std::chrono::milliseconds(timeout_ms)) ? 1 : 0;
}

int lorvan_fake_release_wait(int32_t card, uint32_t status, const uint8_t* data)
{
    return fake::ReleaseWait(card, status, Data(data)) ? 1 : 0;
}

size_t lorvan_fake_release_all_waits(int32_t card, uint32_t status, const uint8_t* data)
{
    // Data copies the bytes, so the caller's array need not outlive this call.
    return fake::ReleaseAllWaits(card, status, Data(data));
}

} // extern "C"
