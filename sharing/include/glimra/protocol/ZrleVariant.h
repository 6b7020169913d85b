#pragma once

#include <cstddef>

#include "glimra/pixels/PixelFormat.h"

namespace glimra {

// How a pixel of the viewer's format travels inside ZRLE (its CPIXEL):
// 1, 2 or 4 bytes as in memory, or 3 of the 4 bytes when the colour bits fit
// in the low (24A) or high (24B) three bytes of memory.
enum class ZrleVariant { k8, k16, k24A, k24B, k32 };

// Both ends choose from the viewer's current pixel format: 32-bit pixels
// whose channels all lie below bit 24 or all at bit 8 or above drop the byte
// that holds no colour. The true-colour flag and the depth play no part.
ZrleVariant ChooseZrleVariant(const PixelFormat& format);

// Bytes of one CPIXEL.
size_t CPixelSize(ZrleVariant variant);
// Offset in the pixel's memory of the CPIXEL's first byte.
size_t CPixelOffset(ZrleVariant variant);

}  // namespace glimra
