#pragma once

#include <cstdint>

// How a window is shared. The library shares the whole desktop only, so every
// record it hands out is zero.
struct ShareInfo {
    std::uint16_t value = 0;
    std::uint8_t flags = 0;
};
