#pragma once

#include <cstdint>

namespace glimra {

// How the sender spreads its bytes over time: at most `chunk` bytes per call
// of the engine's TransmitData and at most `budget` bytes per period.
struct Shaping {
    std::uint32_t periodMs;
    std::uint32_t chunk;
    std::uint32_t budget;
    // The rate the shaping keeps to, in bits per second: the approved rate.
    unsigned long rate;
};

// The fastest rate the sender approves, in bits per second.
inline constexpr unsigned long kMaxApprovedRate = 2621440;

// The shaping before any maximum bandwidth is given: that of the cap, without
// an approved rate.
inline constexpr Shaping kInitialShaping{50, 16384, 16384, 0};

// The shaping for a maximum bandwidth in bits per second. Rates are counted in
// units of 16384 bytes per second: below 4 units the period is 250 ms and the
// chunk a quarter second's bytes; above 20 units the cap holds; in between the
// chunk is 16384 bytes and the period as long as one chunk takes at the rate.
Shaping ShapingForBandwidth(unsigned long bitsPerSecond);

}  // namespace glimra
