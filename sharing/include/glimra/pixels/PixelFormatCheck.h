#pragma once

#include "glimra/pixels/PixelFormat.h"

namespace glimra {

// Whether a true-colour format describes channels a pixel can hold: each
// maximum is 2^n - 1 with n of at least 1, and each channel lies inside the
// pixel's bits. Colour-mapped formats ignore maxima and shifts and always pass.
// Translation tables are indexed by channel values and shifted into place, so
// a format from a peer must pass before any table is built from it.
bool HasPossibleChannels(const PixelFormat& format);

}  // namespace glimra
