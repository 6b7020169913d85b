#pragma once

#include <cstdint>

namespace glimra {

// The colours of a colour-mapped pixel format, 16 bits per channel.
class ColourMap {
public:
    virtual ~ColourMap() = default;
    virtual void Lookup(int index, uint16_t* red, uint16_t* green, uint16_t* blue) = 0;
};

}  // namespace glimra
