/*
 * Decodes one ZRLE rectangle: a 32-bit length, then that many zlib bytes holding tiles in rows
 * from top to bottom. ReadRect derives the pixel sizes from the current format, and ReadTile picks
 * the decoding by the tile's mode byte and passes the result to the handler as a fill or an image.
 * The palette and tile buffers are reused between tiles, and zlib_ carries its state from one
 * rectangle to the next.
 */
#include "glimra/protocol/ZrleDecoder.h"

#include <algorithm>
#include <cstring>

#include "glimra/interface/GlimraException.h"
#include "glimra/protocol/InStream.h"
#include "glimra/protocol/ViewerMessageHandler.h"
#include "glimra/protocol/ZrleCodes.h"

namespace glimra {

namespace {

constexpr int kMaxPalette = 127;

// The pixel value of a pixel's memory form, as the frame's fill expects it.
uint32_t PixelValue(const uint8_t* pixel, size_t bytes)
{
    switch (bytes) {
    case 1: return pixel[0];
    case 2: {
        uint16_t v;
        std::memcpy(&v, pixel, 2);
        return v;
    }
    default: {
        uint32_t v;
        std::memcpy(&v, pixel, 4);
        return v;
    }
    }
}

}  // namespace

ZrleDecoder::ZrleDecoder(InStream& in) : in_(in) {}

void ZrleDecoder::ReadRect(const Rect& rect, ViewerMessageHandler& handler)
{
    const PixelFormat& format = handler.Params().pixelFormat;
    variant_ = ChooseZrleVariant(format);
    pixelBytes_ = size_t(std::max(format.bpp / 8, 1));
    // Keeps offset plus size within the pixel: a 4-byte pixel with offset 1 takes 3 bytes, and
    // smaller pixels start at offset 0.
    cpixelSize_ = std::min(CPixelSize(variant_), pixelBytes_);
    cpixelOffset_ = pixelBytes_ == 4 ? CPixelOffset(variant_) : 0;
    palette_.assign(kMaxPalette * pixelBytes_, 0);
    if (tile_.size() < kZrleDecoderBufferPixels * pixelBytes_) tile_.assign(kZrleDecoderBufferPixels * pixelBytes_, 0);

    uint32_t length = in_.ReadU32();
    zlib_.SetSource(&in_, length);
    for (int32_t top = rect.y1; top < rect.y2; top += kZrleTileSize) {
        const int32_t bottom = std::min(top + kZrleTileSize, rect.y2);
        for (int32_t left = rect.x1; left < rect.x2; left += kZrleTileSize)
            ReadTile(Rect(left, top, std::min(left + kZrleTileSize, rect.x2), bottom), handler);
    }
    // Uses up the rest of the announced bytes, so that in_ stands right behind this rectangle's
    // data.
    zlib_.Reset();
}

void ZrleDecoder::ReadCPixel(uint8_t* pixel)
{
    // Bytes the CPIXEL leaves out must read as zero in the pixel.
    std::memset(pixel, 0, pixelBytes_);
    zlib_.ReadBytes(pixel + cpixelOffset_, cpixelSize_);
}

// Sums bytes until one is below 255, plus one: 255 then 10 gives 266. Checking against `left`
// after each byte keeps a run from writing past the tile's pixels.
size_t ZrleDecoder::ReadRunLength(size_t left)
{
    size_t length = 1;
    uint8_t byte;
    do {
        byte = zlib_.ReadU8();
        length += byte;
        if (length > left) throw GlimraException(GlimraException::kLogicalError, kZrleRunPastTile);
    } while (byte == 255);
    return length;
}

// Indices are packed from the high bits down, and each row starts on a fresh byte. With 5 colours
// an index takes 4 bits, so a row 3 pixels wide uses 2 bytes and ignores the low half of the
// second.
void ZrleDecoder::ReadPackedRows(int width, int height, int paletteSize)
{
    const int bits = paletteSize == 2 ? 1 : paletteSize <= 4 ? 2 : paletteSize <= 16 ? 4 : 8;
    const unsigned mask = (1u << bits) - 1;
    uint8_t* out = tile_.data();
    for (int y = 0; y < height; ++y) {
        int bitsLeft = 0;
        uint8_t byte = 0;
        for (int x = 0; x < width; ++x) {
            if (bitsLeft == 0) {
                byte = zlib_.ReadU8();
                bitsLeft = 8;
            }
            bitsLeft -= bits;
            unsigned index = (unsigned(byte) >> bitsLeft) & mask & 127u;
            // The index bits can express more than the palette holds, such as index 3 with a
            // palette of three.
            if (int(index) >= paletteSize)
                throw GlimraException(GlimraException::kLogicalError, kZrleIndexPastPalette);
            std::memcpy(out, &palette_[index * pixelBytes_], pixelBytes_);
            out += pixelBytes_;
        }
    }
}

void ZrleDecoder::ReadTile(const Rect& tile, ViewerMessageHandler& handler)
{
    const size_t pixels = size_t(tile.Width()) * size_t(tile.Height());
    const uint8_t mode = zlib_.ReadU8();
    const bool rle = (mode & 128) != 0;
    const int paletteSize = mode & 127;
    for (int i = 0; i < paletteSize; ++i) ReadCPixel(&palette_[size_t(i) * pixelBytes_]);

    // One colour means a solid tile, with or without the RLE bit, and no pixel data follows the
    // palette.
    if (paletteSize == 1) {
        handler.FillRect(tile, PixelValue(palette_.data(), pixelBytes_));
        return;
    }

    uint8_t* out = tile_.data();
    if (rle && paletteSize == 0) {
        uint8_t pixel[4];
        for (size_t done = 0; done < pixels;) {
            ReadCPixel(pixel);
            size_t length = ReadRunLength(pixels - done);
            for (size_t i = 0; i < length; ++i, out += pixelBytes_) std::memcpy(out, pixel, pixelBytes_);
            done += length;
        }
    } else if (rle) {
        for (size_t done = 0; done < pixels;) {
            uint8_t byte = zlib_.ReadU8();
            int index = byte & 127;
            if (index >= paletteSize) throw GlimraException(GlimraException::kLogicalError, kZrleIndexPastPalette);
            size_t length = (byte & 128) != 0 ? ReadRunLength(pixels - done) : 1;
            const uint8_t* pixel = &palette_[size_t(index) * pixelBytes_];
            for (size_t i = 0; i < length; ++i, out += pixelBytes_) std::memcpy(out, pixel, pixelBytes_);
            done += length;
        }
    } else if (paletteSize > 1) {
        ReadPackedRows(tile.Width(), tile.Height(), paletteSize);
    } else if (cpixelSize_ == pixelBytes_) {
        zlib_.ReadBytes(out, pixels * pixelBytes_);
    } else {
        for (size_t i = 0; i < pixels; ++i, out += pixelBytes_) ReadCPixel(out);
    }
    handler.ImageRect(tile, tile_.data());
}

}  // namespace glimra
