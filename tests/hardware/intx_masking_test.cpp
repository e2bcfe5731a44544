// The INTx masking probe over a command register that answers as a device
// would: with or without masking, and with the accesses that fail on real
// machines (lockdown refusing the write, the device leaving, a faulty chip).

#include "intx_masking.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using lorvan::ConfigSpace;
using lorvan::IntxMasking;

struct CommandRegister {
    std::uint16_t command = 0;
    bool masking = true;          // false: INTX_DISABLE hard-wired to 0
    int refusedWrite = 0;         // this write (1, 2, ...) fails and changes nothing
    int goneAfterWrite = 0;       // after this write every access fails
    std::uint8_t faultyBits = 0;  // bits of byte 5 that also flip at the first write

    int writes = 0;
    bool gone = false; // left the bus

    ConfigSpace Access()
    {
        return {
            [this](unsigned offset, std::uint8_t* bytes, unsigned count) {
                if (gone)
                    return false;
                EXPECT_EQ(offset, 4u);
                EXPECT_EQ(count, 2u);
                bytes[0] = static_cast<std::uint8_t>(command & 0xFF);
                bytes[1] = static_cast<std::uint8_t>(command >> 8);
                return true;
            },
            [this](unsigned offset, std::uint8_t byte) {
                ++writes;
                if (gone || writes == refusedWrite)
                    return false;
                EXPECT_EQ(offset, 5u) << "only the upper half is written";
                if (!masking)
                    byte &= ~0x04;
                if (writes == 1)
                    byte ^= faultyBits;
                command = static_cast<std::uint16_t>((command & 0xFF) | byte << 8);
                gone = writes == goneAfterWrite;
                return true;
            },
        };
    }
};

TEST(IntxMaskingProbe, AnswersAsTheDeviceDoesAndPutsTheCommandRegisterBack)
{
    struct Case {
        const char* name;
        CommandRegister device;
        IntxMasking masking;
        bool restoreFailed;
        std::uint16_t left; // the command register afterwards
        int writes;
    };
    const Case cases[] = {
        {"masking, INTX_DISABLE clear", {.command = 0x0107}, IntxMasking::kPresent, false, 0x0107, 2},
        {"masking, INTX_DISABLE set", {.command = 0x0507}, IntxMasking::kPresent, false, 0x0507, 2},
        {"no masking", {.command = 0x0107, .masking = false}, IntxMasking::kAbsent, false, 0x0107, 1},
        {"the write refused (lockdown)", {.command = 0x0107, .refusedWrite = 1}, IntxMasking::kUnknown, false,
         0x0107, 1},
        {"gone before the probe", {.command = 0x0107, .gone = true}, IntxMasking::kUnknown, false, 0x0107, 0},
        {"gone after the toggle", {.command = 0x0107, .goneAfterWrite = 1}, IntxMasking::kUnknown, true, 0x0507,
         2},
        {"the restore refused", {.command = 0x0107, .refusedWrite = 2}, IntxMasking::kPresent, true, 0x0507, 2},
        {"another bit flips too", {.command = 0x0107, .faultyBits = 0x01}, IntxMasking::kUnknown, false, 0x0107,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRegister device = c.device;
        const lorvan::IntxProbe probe = lorvan::ProbeIntxMasking(device.Access());
        EXPECT_EQ(probe.masking, c.masking);
        EXPECT_EQ(probe.restoreFailed, c.restoreFailed);
        EXPECT_EQ(device.command, c.left);
        EXPECT_EQ(device.writes, c.writes);
        if (!c.device.gone) {
            EXPECT_EQ(probe.command, c.device.command) << "the register as found, for the message";
        }
    }
}

} // namespace
