#pragma once

#include <cstdint>

#include "glimra/pixels/PixelFormat.h"

namespace glimra {

class ColourMap;

// One pixel of 1 to 4 bytes in memory, in the byte order of its format.
uint32_t LoadPixel(const uint8_t* at, int bytes, bool bigEndian);
void StorePixel(uint8_t* at, int bytes, bool bigEndian, uint32_t value);

struct Rgb16 {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};

// The colour of a pixel value: its channels scaled to 16 bits, or the entry
// of the colour map for a colour-mapped format (black without one).
Rgb16 ColourOfPixel(const PixelFormat& format, uint32_t pixel, ColourMap* colourMap);

// The index of the entry of `colourMap` (the first `entries`) nearest to a
// colour, by the sum of squared channel distances.
int NearestColour(ColourMap& colourMap, int entries, const Rgb16& colour);

}  // namespace glimra
