#pragma once

namespace glimra {

// Numbers of the ZRLE coding.

// Tiles are cut from a rectangle in squares of this many pixels.
inline constexpr int kZrleTileSize = 64;
// The compressed bytes of one rectangle are collected before the rectangle is
// written; a stripe is encoded only while its worst case still fits.
inline constexpr size_t kZrleMaxRectBytes = 525312;
// The encoder's image buffer: one tile of 4-byte pixels and the sentinel.
inline constexpr size_t kZrleEncoderBufferPixels = 16388;
inline constexpr size_t kZrleDecoderBufferPixels = 16384;

// Logical-error codes (GlimraException::kLogicalError) of a malformed tile:
// a run longer than what is left of its tile, a palette index at or past the
// tile's palette.
inline constexpr int kZrleRunPastTile = 290;
inline constexpr int kZrleIndexPastPalette = 291;

}  // namespace glimra
