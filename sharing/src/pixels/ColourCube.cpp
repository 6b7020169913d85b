/*
 * Numbers the colours of a red-green-blue cube, blue changing fastest, and spreads each channel's
 * levels evenly over 16 bits.
 */
#include "glimra/pixels/ColourCube.h"

namespace glimra {

namespace {

// Level l of n spread over 0..65535 with rounding.
uint16_t Intensity(int level, int levels)
{
    // A single level would divide by zero below. With six levels, level 1 gives (65535 + 2) / 5 =
    // 13107.
    if (levels < 2) return 0;
    return static_cast<uint16_t>((uint32_t(level) * 65535u + uint32_t(levels - 1) / 2) / uint32_t(levels - 1));
}

}  // namespace

ColourCube::ColourCube(int nRed, int nGreen, int nBlue)
    : nRed_(nRed), nGreen_(nGreen), nBlue_(nBlue), table_(static_cast<size_t>(nRed * nGreen * nBlue))
{
    for (size_t i = 0; i < table_.size(); ++i) table_[i] = static_cast<uint32_t>(i);
}

void ColourCube::Lookup(int index, uint16_t* red, uint16_t* green, uint16_t* blue)
{
    // An index outside the cube leaves the outputs untouched. In a 6x6x6 cube, index 45 splits
    // into blue 3, green 1 and red 1.
    if (index < 0 || index >= Size()) return;
    *blue = Intensity(index % nBlue_, nBlue_);
    *green = Intensity((index / nBlue_) % nGreen_, nGreen_);
    *red = Intensity(index / (nBlue_ * nGreen_), nRed_);
}

}  // namespace glimra
