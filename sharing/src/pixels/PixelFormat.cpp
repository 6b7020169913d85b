/*
 * Compares pixel layouts, moves them through protocol streams and builds pixels from colours with
 * 16 bits a channel. Read and Write must keep the same field order and widths, 16 bytes with the
 * padding. PixelFromRGB gives its result in host byte order, so a caller that needs the format's
 * own order swaps it afterwards.
 */
#include "glimra/pixels/PixelFormat.h"

#include "glimra/protocol/InStream.h"
#include "glimra/protocol/OutStream.h"

namespace glimra {

PixelFormat::PixelFormat(int bpp_, int depth_, bool bigEndian_, bool trueColour_, int redMax_, int greenMax_,
                         int blueMax_, int redShift_, int greenShift_, int blueShift_)
    : bpp(bpp_),
      depth(depth_),
      bigEndian(bigEndian_),
      trueColour(trueColour_),
      redMax(redMax_),
      greenMax(greenMax_),
      blueMax(blueMax_),
      redShift(redShift_),
      greenShift(greenShift_),
      blueShift(blueShift_)
{
}

bool PixelFormat::operator==(const PixelFormat& other) const
{
    if (bpp != other.bpp || depth != other.depth) return false;
    // A pixel of one byte has no byte order, so two 8-bit formats that differ only there count as
    // equal.
    if (bigEndian != other.bigEndian && bpp != 8) return false;
    if (trueColour != other.trueColour) return false;
    // Without true colour a pixel is an index, so maxima and shifts carry no meaning and are not
    // compared.
    if (!trueColour) return true;
    return redMax == other.redMax && greenMax == other.greenMax && blueMax == other.blueMax &&
           redShift == other.redShift && greenShift == other.greenShift && blueShift == other.blueShift;
}

void PixelFormat::Read(InStream& in)
{
    bpp = in.ReadU8();
    depth = in.ReadU8();
    bigEndian = in.ReadU8() != 0;
    trueColour = in.ReadU8() != 0;
    redMax = in.ReadU16();
    greenMax = in.ReadU16();
    blueMax = in.ReadU16();
    redShift = in.ReadU8();
    greenShift = in.ReadU8();
    blueShift = in.ReadU8();
    // Consumes the padding that Write adds, or the next read would start three bytes early.
    in.Skip(3);
}

void PixelFormat::Write(OutStream& out) const
{
    out.WriteU8(static_cast<uint8_t>(bpp));
    out.WriteU8(static_cast<uint8_t>(depth));
    out.WriteU8(bigEndian ? 1 : 0);
    out.WriteU8(trueColour ? 1 : 0);
    out.WriteU16(static_cast<uint16_t>(redMax));
    out.WriteU16(static_cast<uint16_t>(greenMax));
    out.WriteU16(static_cast<uint16_t>(blueMax));
    out.WriteU8(static_cast<uint8_t>(redShift));
    out.WriteU8(static_cast<uint8_t>(greenShift));
    out.WriteU8(static_cast<uint8_t>(blueShift));
    out.Pad(3);
}

namespace {

// One channel scaled from 16 bits to its maximum with rounding and moved to
// its place. A shift past the pixel's 32 bits places nothing (a peer may
// announce any shift up to 255).
uint32_t Channel(uint16_t value, int max, int shift)
{
    // With max 31, 0x8000 gives (32768 * 31 + 32767) / 65535 = 16. The cast keeps max within 16
    // bits, so the largest sum still fits in 32.
    uint32_t scaled = (uint32_t{value} * static_cast<uint16_t>(max) + 0x7fff) / 0xffff;
    return shift >= 0 && shift < 32 ? scaled << shift : 0;
}

}  // namespace

uint32_t PixelFormat::PixelFromRGB(uint16_t red, uint16_t green, uint16_t blue) const
{
    if (!trueColour) return 0;
    return Channel(red, redMax, redShift) | Channel(green, greenMax, greenShift) | Channel(blue, blueMax, blueShift);
}

}  // namespace glimra
