#pragma once

// The scripted fake's controls as C functions, for a test that loads the
// fake as a shared library while the program runs (the Python module's
// tests, through ctypes). Each is the lorvan_fake.h function of that name.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void lorvan_fake_reset(void);
// count cards, each four numbers: id status, id, base status, base.
void lorvan_fake_set_cards(const uint32_t* cards, size_t count);
void lorvan_fake_set_num_cards(int32_t count);
void lorvan_fake_set_read_value(uint32_t value);
void lorvan_fake_set_recording(int on);
// The calls recorded so far, one a line, into text (at most size bytes with
// its final NUL); returns the length the whole text needs.
size_t lorvan_fake_calls(char* text, size_t size);
void lorvan_fake_clear_calls(void);
size_t lorvan_fake_pending_waits(void);
int lorvan_fake_await_pending_waits(size_t count, int timeout_ms);
// data: 3 bytes, or null for none.
int lorvan_fake_release_wait(int32_t card, uint32_t status, const uint8_t* data);
size_t lorvan_fake_release_all_waits(int32_t card, uint32_t status, const uint8_t* data);

#ifdef __cplusplus
}
#endif
