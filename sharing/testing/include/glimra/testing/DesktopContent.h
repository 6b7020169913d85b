#pragma once

#include <cstdint>

namespace glimra {

class PixelFrame;

// Paints a frame of 32-bit pixels (red in bits 16-23, green 8-15, blue 0-7)
// with what a shared desktop typically shows: a flat background, windows with
// flat title bars and frames, text-like detail on white, icons, a photo-like
// gradient with fine noise, and a patch of pure noise. The same seed paints
// the same picture.
void PaintDesktopContent(PixelFrame& frame, uint32_t seed);

}  // namespace glimra
