#pragma once

#include "wait_thread.h"

#include <cstdint>
#include <vector>

namespace cardbench {

// A wait that also receives the three bytes the card sends with its interrupt.
class TWaitDataThread : public TWaitThread {
public:
    const char* ClassName() const override { return "TWaitDataThread"; }

    // Empty until the wait starts, then the three bytes sent with the interrupt.
    std::vector<std::uint8_t> FData;

protected:
    void Execute() override;
    void ShowResult() override;
};

} // namespace cardbench
