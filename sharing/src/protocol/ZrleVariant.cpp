/*
 * Chooses how many bytes of a pixel travel as its CPIXEL, and from which memory offset. Three
 * bytes suffice when all colour bits lie in the low or the high three bytes.
 */
#include "glimra/protocol/ZrleVariant.h"

#include <cstdint>

namespace glimra {

namespace {

// A max of 255 at shift 16 ends just below bit 24 and passes; a max of 0 uses no bits, whatever
// the shift.
bool BelowBit24(int max, int shift)
{
    if (max == 0) return true;
    if (shift < 0 || shift >= 24) return false;
    return (uint64_t(uint32_t(max)) << shift) < (uint64_t{1} << 24);
}

}  // namespace

ZrleVariant ChooseZrleVariant(const PixelFormat& format)
{
    if (format.bpp == 8) return ZrleVariant::k8;
    if (format.bpp == 16) return ZrleVariant::k16;
    bool lowThree = BelowBit24(format.redMax, format.redShift) && BelowBit24(format.greenMax, format.greenShift) &&
                    BelowBit24(format.blueMax, format.blueShift);
    bool highThree = format.redShift >= 8 && format.greenShift >= 8 && format.blueShift >= 8;
    // k24A covers the layouts whose colour bytes come first in memory, k24B those where the unused
    // byte comes first.
    if ((lowThree && !format.bigEndian) || (highThree && format.bigEndian)) return ZrleVariant::k24A;
    if ((lowThree && format.bigEndian) || (highThree && !format.bigEndian)) return ZrleVariant::k24B;
    return ZrleVariant::k32;
}

size_t CPixelSize(ZrleVariant variant)
{
    switch (variant) {
    case ZrleVariant::k8: return 1;
    case ZrleVariant::k16: return 2;
    case ZrleVariant::k24A:
    case ZrleVariant::k24B: return 3;
    case ZrleVariant::k32: return 4;
    }
    return 4;
}

size_t CPixelOffset(ZrleVariant variant)
{
    return variant == ZrleVariant::k24B ? 1 : 0;
}

}  // namespace glimra
