#pragma once

#include <cstdint>

struct _XDisplay;

namespace glimra {

class InStream;
class OutStream;

// The format of pixels in a buffer or on the wire: bits per pixel, byte order,
// and either true-colour channels (maximum and shift each) or colour-map indices.
class PixelFormat {
public:
    // 8 bits per pixel, true colour: red in the low three bits, green in the
    // middle three, blue in the top two.
    PixelFormat() = default;
    PixelFormat(int bpp, int depth, bool bigEndian, bool trueColour, int redMax, int greenMax, int blueMax,
                int redShift, int greenShift, int blueShift);

    // Byte order is ignored at 8 bits per pixel, and maxima and shifts are
    // ignored for colour-map formats.
    bool operator==(const PixelFormat& other) const;

    // The 16-byte wire form: bpp, depth, big-endian and true-colour flags,
    // three U16 maxima, three U8 shifts, three pad bytes.
    void Read(InStream& in);
    void Write(OutStream& out) const;

    // The pixel value nearest to a colour of 16-bit channels; 0 for a
    // colour-map format.
    uint32_t PixelFromRGB(uint16_t red, uint16_t green, uint16_t blue) const;

    // The format of a window's pixels as the X server hands them out (0: the
    // root window): the bits per pixel of its depth, its visual's masks and the
    // server's image byte order; colour-mapped visuals give the 8-bit
    // colour-map format. Formats the library cannot hold (packed 24 bits,
    // missing channels) throw GlimraException 41/0; a window that cannot be
    // queried throws CriticalException 21.
    static PixelFormat FromDevice(_XDisplay* display, unsigned long window = 0);

    static constexpr int kWireSize = 16;

    int bpp = 8;
    int depth = 8;
    bool bigEndian = false;
    bool trueColour = true;
    int redMax = 7;
    int greenMax = 7;
    int blueMax = 3;
    int redShift = 0;
    int greenShift = 3;
    int blueShift = 6;
};

}  // namespace glimra
