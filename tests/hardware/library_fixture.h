#pragma once

// The process-wide card set of the hardware library under test: a fake sysfs
// tree and a cards.conf, named through LORVAN_SYSFS_ROOT, LORVAN_DEV_ROOT and
// LORVAN_CARDS_CONF before the library's first call (it surveys once).

#include "fake_sysfs.h"

#include <string>

namespace card {
inline constexpr int kUioBound = 0;     // bound to UIO: waits, data waits, dropped interrupts
inline constexpr int kUnboundA = 1;     // two matches of one entry, bound to another driver
inline constexpr int kUnboundB = 2;
inline constexpr int kNoIoBar = 3;
inline constexpr int kNoIrq = 4;
inline constexpr int kNoMatch = 5;
inline constexpr int kBadLine = 6;
inline constexpr int kIsa = 7;
inline constexpr int kAcknowledged = 8; // has ack= and data=: needs CAP_SYS_RAWIO to wait
inline constexpr int kStorm = 9;        // keeps asserting its interrupt
inline constexpr int kFailing = 10;     // its UIO node ends
inline constexpr int kLocked = 11;      // /dev/uioN mode 000
inline constexpr int kRemoved = 12;     // leaves sysfs after the survey
inline constexpr int kNoNode = 13;      // bound, but no /dev/uioN
inline constexpr int kRefused = 14;     // named for uio_pci_generic, which did not bind it
// Bound to no driver and none named, as a refused new_id leaves a device:
inline constexpr int kNoMasking = 15;   // without PCI 2.3 INTx masking
inline constexpr int kMasking = 16;     // with it
inline constexpr int kReadOnly = 17;    // with it, config file mode 0444
// Bound to UIO:
inline constexpr int kHelped = 18;      // config file mode 0444: only lorvan-run's helper may open its line
inline constexpr int kNoReenable = 19;  // its config file refuses every read and write (a FIFO)
inline constexpr int kCount = 20;
} // namespace card

struct LibraryFixture {
    FakeSysfs sysfs;
    std::string surveyMessages; // what the library wrote on standard error at the survey
    int uioWriter[12] = {};     // the FIFO standing in for /dev/uioN, by N

    static LibraryFixture& Get();

    static std::string Address(int cardNumber); // the fake device behind a PCI card
};
