/*
 * Turns a bit rate into a sending period, a chunk size and a byte budget for one period.
 */
#include "glimra/threads/BandwidthRule.h"

namespace glimra {

Shaping ShapingForBandwidth(unsigned long bitsPerSecond)
{
    const double units = static_cast<double>(bitsPerSecond >> 3) / 16384.0;
    Shaping shaping{};
    if (units < 4) {
        shaping = {250, static_cast<std::uint32_t>(bitsPerSecond >> 5), 0, bitsPerSecond};
    } else if (units > 20) {
        shaping = {50, 16384, 0, kMaxApprovedRate};
    } else {
        // At 1048576 bits per second units is 8, so the period is 125 ms and the budget 16384
        // bytes, one chunk.
        shaping = {static_cast<std::uint32_t>(1000.0 / units), 16384, 0, bitsPerSecond};
    }
    const double periodsPerSecond = 1000.0 / shaping.periodMs;
    shaping.budget = static_cast<std::uint32_t>(static_cast<double>(shaping.rate >> 3) / periodsPerSecond);
    return shaping;
}

}  // namespace glimra
