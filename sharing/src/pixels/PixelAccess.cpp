/*
 * Reads and writes single pixels of up to four bytes in either byte order, converts pixel values
 * to 16-bit colours and finds the closest entry of a colour map. Together these steps take a pixel
 * from one format to another through its colour.
 */
#include "glimra/pixels/PixelAccess.h"

#include <cstdint>
#include <limits>

#include "glimra/pixels/ColourMap.h"

namespace glimra {

uint32_t LoadPixel(const uint8_t* at, int bytes, bool bigEndian)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        // The most significant byte is taken first: bytes 12 34 hex give 0x1234 big-endian and
        // 0x3412 little-endian.
        const uint32_t byte = at[bigEndian ? i : bytes - 1 - i];
        value = (value << 8) | byte;
    }
    return value;
}

void StorePixel(uint8_t* at, int bytes, bool bigEndian, uint32_t value)
{
    for (int i = 0; i < bytes; ++i) {
        at[bigEndian ? bytes - 1 - i : i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

namespace {

uint16_t Scale(uint32_t pixel, int max, int shift)
{
    // Rules out a division by zero and shifts that a 32-bit value cannot take. Value 16 of maximum
    // 31 becomes (1048560 + 15) / 31 = 33825.
    if (max <= 0 || shift < 0 || shift >= 32) return 0;
    const uint32_t value = (pixel >> shift) & static_cast<uint32_t>(max);
    return static_cast<uint16_t>((uint64_t{value} * 0xffff + uint32_t(max) / 2) / uint32_t(max));
}

}  // namespace

Rgb16 ColourOfPixel(const PixelFormat& format, uint32_t pixel, ColourMap* colourMap)
{
    Rgb16 colour;
    if (format.trueColour) {
        colour.red = Scale(pixel, format.redMax, format.redShift);
        colour.green = Scale(pixel, format.greenMax, format.greenShift);
        colour.blue = Scale(pixel, format.blueMax, format.blueShift);
    } else if (colourMap != nullptr) {
        colourMap->Lookup(static_cast<int>(pixel), &colour.red, &colour.green, &colour.blue);
    }
    return colour;
}

int NearestColour(ColourMap& colourMap, int entries, const Rgb16& colour)
{
    int best = 0;
    uint64_t bestDistance = std::numeric_limits<uint64_t>::max();
    for (int i = 0; i < entries && bestDistance != 0; ++i) {
        Rgb16 entry;
        colourMap.Lookup(i, &entry.red, &entry.green, &entry.blue);
        // Differences reach 65535, and the sum of three such squares exceeds 32 bits.
        const int64_t dr = int64_t{entry.red} - colour.red, dg = int64_t{entry.green} - colour.green,
                      db = int64_t{entry.blue} - colour.blue;
        const uint64_t distance = uint64_t(dr * dr) + uint64_t(dg * dg) + uint64_t(db * db);
        // On a tie the lower index wins; an exact match ends the loop.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

}  // namespace glimra
