#include "dpi_scale.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace cardbench {

int MulDivRounded(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = std::int64_t(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const std::uint64_t dividend = product < 0 ? 0 - std::uint64_t(product) : std::uint64_t(product);
    const std::uint64_t divisor = denominator < 0 ? 0 - std::uint64_t(std::int64_t(denominator))
                                                  : std::uint64_t(denominator);
    // (2p + q) / 2q is p / q rounded half up; the sign goes on afterwards.
    const std::uint64_t quotient = (2 * dividend + divisor) / (2 * divisor);
    // INT_MIN too is out of range, as in Windows' MulDiv.
    if (quotient > std::uint64_t(INT_MAX))
        return -1;
    return negative ? int(0 - std::int64_t(quotient)) : int(quotient);
}

int ClampDpi(int dpi)
{
    return std::clamp(dpi, kLowestDpi, kHighestDpi);
}

int ScaleForDpi(int size, int dpi)
{
    return MulDivRounded(size, ClampDpi(dpi), kBaseDpi);
}

} // namespace cardbench
