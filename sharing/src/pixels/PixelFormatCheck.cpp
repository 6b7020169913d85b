/*
 * Tells whether each channel of a true-colour format fits inside its pixel; other formats pass
 * unchecked.
 */
#include "glimra/pixels/PixelFormatCheck.h"

namespace glimra {

namespace {

bool PossibleChannel(int max, int shift, int bpp)
{
    // Accepts only runs of one bits: 31 & 32 is 0, but 30 & 31 is 30.
    if (max < 1 || max > 0xffff || (max & (max + 1)) != 0) return false;
    int bits = 0;
    while ((max >> bits) != 0) ++bits;
    return shift >= 0 && shift + bits <= bpp;
}

}  // namespace

bool HasPossibleChannels(const PixelFormat& format)
{
    if (!format.trueColour) return true;
    return PossibleChannel(format.redMax, format.redShift, format.bpp) &&
           PossibleChannel(format.greenMax, format.greenShift, format.bpp) &&
           PossibleChannel(format.blueMax, format.blueShift, format.bpp);
}

}  // namespace glimra
