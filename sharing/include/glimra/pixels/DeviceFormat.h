#pragma once

#include "glimra/pixels/PixelFormat.h"

namespace glimra {

// What an X server says about the pixels of a window: the class of its
// visual (StaticGray 0 to DirectColor 5), the bits per pixel of its depth's
// pixmap format, the visual's channel masks and the image byte order.
struct VisualDescription {
    int visualClass = 4;
    int bitsPerPixel = 32;
    unsigned long redMask = 0;
    unsigned long greenMask = 0;
    unsigned long blueMask = 0;
    bool mostSignificantFirst = false;
};

// The pixel format of such a visual (PixelFormat::FromDevice without the
// server): colour-mapped classes at 8 bits per pixel give the 8-bit colour-map
// format; true colour at 16 or 32 bits takes shift and maximum from each mask
// and the depth from the highest bit of the three. Anything else (packed 24
// bits, a missing or broken channel) throws GlimraException 41/0.
PixelFormat FormatOfVisual(const VisualDescription& visual);

}  // namespace glimra
