#pragma once

#include <cstdint>
#include "glimra/interface/Export.h"

namespace glimra {

// How a window is shared. The library shares the whole desktop only, so every
// record it hands out is zero.
struct GLIMRA_API ShareInfo {
    std::uint16_t value = 0;
    std::uint8_t flags = 0;
};

}  // namespace glimra
