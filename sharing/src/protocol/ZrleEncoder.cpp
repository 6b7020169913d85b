/*
 * Encodes a rectangle as ZRLE. WriteRect goes through it in stripes one tile high, fetches each
 * tile, lets EncodeTile turn it into bytes and compresses those into memory_; the rectangle
 * header, the length and the data go to the writer at the end, once the height that fitted is
 * known. EncodeTile first counts runs and colours, then picks raw, RLE, palette RLE or packed
 * palette by estimated size. The template arguments chosen by EncoderFor must agree with
 * CPixelSize and CPixelOffset, which the decoder uses.
 */
#include "glimra/protocol/ZrleEncoder.h"

#include <algorithm>
#include <cstring>

#include "ctl/Exception.h"
#include "glimra/pixels/ImageGetter.h"
#include "glimra/protocol/ProtocolParams.h"
#include "glimra/protocol/ServerMessageWriter.h"
#include "glimra/protocol/StreamFormat.h"
#include "glimra/protocol/ZrleCodes.h"
#include "glimra/protocol/ZrleVariant.h"

namespace glimra {

namespace {

// Copies the bytes because the buffer is not known to be aligned for P.
template <typename P>
P Load(const uint8_t* buffer, size_t i)
{
    P value;
    std::memcpy(&value, buffer + i * sizeof(P), sizeof(P));
    return value;
}

template <typename P>
void StoreAt(uint8_t* buffer, size_t i, P value)
{
    std::memcpy(buffer + i * sizeof(P), &value, sizeof(P));
}

// Up to 127 distinct pixel values of one tile in order of first appearance,
// found through an open-addressed hash of one-byte palette indices.
template <typename P>
class TilePalette {
public:
    static constexpr int kMaxSize = 127;

    TilePalette() { std::memset(slotIndex_, kEmpty, sizeof(slotIndex_)); }

    // Once the palette is full every insertion only counts, so a count above
    // 127 says the tile has more values than a palette can hold.
    void Insert(P value)
    {
        if (size_ >= kMaxSize) {
            ++count_;
            return;
        }
        size_t slot = Hash(value);
        while (slotIndex_[slot] != kEmpty) {
            if (slotValue_[slot] == value) return;
            ++slot;
        }
        slotIndex_[slot] = static_cast<uint8_t>(size_);
        slotValue_[slot] = value;
        values_[size_++] = value;
        ++count_;
    }

    // Works just for values that were stored: the probe then meets filled slots up to the match
    // and does not read a slotValue_ that was never set.
    uint8_t Index(P value) const
    {
        size_t slot = Hash(value);
        while (slotValue_[slot] != value) ++slot;
        return slotIndex_[slot];
    }

    int Count() const { return count_; }
    P Value(int index) const { return values_[index]; }

private:
    // Cannot clash with an index, as those end at 126; being one byte, it can also be set with
    // memset.
    static constexpr uint8_t kEmpty = 255;
    // With at most 127 values the probe never runs past the extra slots.
    static constexpr size_t kSlots = 4096 + kMaxSize;

    // Mixes the bits from 17 up into the low twelve: 0x00020005 gives 5 ^ 1, slot 4. Values of 8
    // or 16 bits simply use their low twelve bits.
    static size_t Hash(P value)
    {
        uint32_t v = value;
        return (v ^ (v >> 17)) & 4095;
    }

    P values_[kMaxSize];
    uint8_t slotIndex_[kSlots];
    P slotValue_[kSlots];
    int size_ = 0;
    int count_ = 0;
};

// Appends B bytes of the pixel's memory form from kOffset on; with B 3 and kOffset 1 the first of
// four bytes is left out.
template <typename P, size_t B, size_t kOffset>
void PutCPixel(std::vector<uint8_t>& out, P value)
{
    uint8_t bytes[sizeof(P)];
    std::memcpy(bytes, &value, sizeof(P));
    out.insert(out.end(), bytes + kOffset, bytes + kOffset + B);
}

// Run length as bytes of 255 and a last byte below 255, summing to length - 1.
void PutRunLength(std::vector<uint8_t>& out, size_t length)
{
    // The length must be at least 1. A length of 266 gives 255, 10, and 256 gives 255, 0, where
    // the 0 is needed to end the sequence.
    size_t rest = length - 1;
    for (; rest >= 255; rest -= 255) out.push_back(255);
    out.push_back(static_cast<uint8_t>(rest));
}

// Encodes the w x h pixels at the start of `buffer` (room for one more) as
// one tile. P is the pixel in memory, B and kOffset the bytes of its CPIXEL.
template <typename P, size_t B, size_t kOffset>
void EncodeTile(uint8_t* buffer, int w, int h, std::vector<uint8_t>& out)
{
    const size_t n = size_t(w) * size_t(h);
    // A sentinel that differs from the last pixel ends every run in the tile.
    StoreAt<P>(buffer, n, static_cast<P>(~Load<P>(buffer, n - 1)));

    TilePalette<P> palette;
    size_t runs = 0, singles = 0;
    for (size_t i = 0; i < n;) {
        P value = Load<P>(buffer, i);
        size_t end = i + 1;
        while (Load<P>(buffer, end) == value) ++end;
        (end - i == 1 ? singles : runs) += 1;
        palette.Insert(value);
        i = end;
    }

    const size_t count = size_t(palette.Count());
    if (count == 1) {
        out.push_back(1);
        PutCPixel<P, B, kOffset>(out, palette.Value(0));
        return;
    }

    // The smallest estimate wins; an equal one never changes the choice.
    size_t estimate = n * B;
    bool useRle = false, usePalette = false;
    // One pixel value and one length byte per run; runs above 255 pixels take more, which the
    // estimate leaves out.
    size_t plainRle = (B + 1) * (runs + singles);
    if (plainRle < estimate) {
        useRle = true;
        estimate = plainRle;
    }
    int bits = 0;
    if (count < 128) {
        // A run costs an index and a length byte, a single pixel just its index.
        size_t paletteRle = B * count + 2 * runs + singles;
        if (paletteRle < estimate) {
            useRle = usePalette = true;
            estimate = paletteRle;
        }
        if (count < 17) {
            bits = count <= 2 ? 1 : count <= 4 ? 2 : 4;
            // For 256 pixels of 3 bytes in 4 colours this is 12 + 64 = 76, against 768 raw.
            // Padding at row ends is not counted.
            size_t packed = B * count + n * size_t(bits) / 8;
            if (packed < estimate) {
                useRle = false;
                usePalette = true;
            }
        }
    }

    // The high bit stands for RLE and the low seven for the palette size, so 130 is RLE with two
    // colours and 0 is raw pixels.
    out.push_back(static_cast<uint8_t>((useRle ? 128 : 0) | (usePalette ? count : 0)));
    if (usePalette)
        for (size_t i = 0; i < count; ++i) PutCPixel<P, B, kOffset>(out, palette.Value(int(i)));

    if (useRle) {
        for (size_t i = 0; i < n;) {
            P value = Load<P>(buffer, i);
            size_t end = i + 1;
            while (Load<P>(buffer, end) == value) ++end;
            size_t length = end - i;
            if (usePalette) {
                uint8_t index = palette.Index(value);
                if (length <= 2) {
                    out.insert(out.end(), length, index);
                } else {
                    out.push_back(static_cast<uint8_t>(index | 128));
                    PutRunLength(out, length);
                }
            } else {
                PutCPixel<P, B, kOffset>(out, value);
                PutRunLength(out, length);
            }
            i = end;
        }
    } else if (usePalette) {
        for (int y = 0; y < h; ++y) {
            uint8_t byte = 0;
            int filled = 0;
            for (int x = 0; x < w; ++x) {
                byte = static_cast<uint8_t>((byte << bits) | palette.Index(Load<P>(buffer, size_t(y) * size_t(w) + size_t(x))));
                filled += bits;
                if (filled == 8) {
                    out.push_back(byte);
                    byte = 0;
                    filled = 0;
                }
            }
            // Moves a partial byte up to where the reader starts: indices 1, 2, 3 of 2 bits make
            // 27, which becomes 108.
            if (filled > 0) out.push_back(static_cast<uint8_t>(byte << (8 - filled)));
        }
    } else if constexpr (B == sizeof(P)) {
        out.insert(out.end(), buffer, buffer + n * B);
    } else {
        for (size_t i = 0; i < n; ++i) PutCPixel<P, B, kOffset>(out, Load<P>(buffer, i));
    }
}

using TileEncoder = void (*)(uint8_t*, int, int, std::vector<uint8_t>&);

TileEncoder EncoderFor(ZrleVariant variant)
{
    switch (variant) {
    case ZrleVariant::k8: return EncodeTile<uint8_t, 1, 0>;
    case ZrleVariant::k16: return EncodeTile<uint16_t, 2, 0>;
    case ZrleVariant::k24A: return EncodeTile<uint32_t, 3, 0>;
    case ZrleVariant::k24B: return EncodeTile<uint32_t, 3, 1>;
    case ZrleVariant::k32: return EncodeTile<uint32_t, 4, 0>;
    }
    return EncodeTile<uint32_t, 4, 0>;
}

}  // namespace

ZrleEncoder::ZrleEncoder(ServerMessageWriter& writer) : writer_(writer), zlib_(&memory_) {}

// Space to allow for one stripe: raw pixels plus a mode byte per tile, then an allowance for data
// that deflate cannot shrink. A size of 100000 adds 5 * 3 + 11 = 26.
size_t ZrleEncoder::StripeWorstCase(int width, size_t cpixelSize)
{
    size_t w = size_t(std::max(width, 0));
    size_t size = w * kZrleTileSize * cpixelSize + w / kZrleTileSize + 1;
    return size + 5 * (size / 32768) + 11;
}

// Starts from a quotient that ignores the overhead and steps to the widest stripe that still fits.
// A wider rectangle makes WriteRect throw at its first stripe.
int ZrleEncoder::MaxRectWidth(size_t cpixelSize)
{
    int width = int(kZrleMaxRectBytes / (kZrleTileSize * cpixelSize));
    while (StripeWorstCase(width, cpixelSize) > kZrleMaxRectBytes) --width;
    while (StripeWorstCase(width + 1, cpixelSize) <= kZrleMaxRectBytes) ++width;
    return width;
}

// Returns false when it stopped early; `actual` then ends at the last stripe written, and the rows
// below are left to the caller.
bool ZrleEncoder::WriteRect(const Rect& rect, ImageGetter& getter, Rect& actual)
{
    uint8_t* buffer = writer_.GetImageBuffer(kZrleEncoderBufferPixels);
    memory_.Clear();
    // Never more than a rectangle's worth, so never moved while it is written.
    memory_.Reserve(kZrleMaxRectBytes + 1);
    actual = rect;

    const ZrleVariant variant = ChooseZrleVariant(writer_.Params().pixelFormat);
    const TileEncoder encodeTile = EncoderFor(variant);
    zlib_.SetDestination(&memory_);
    const size_t worstCase = StripeWorstCase(rect.Width(), CPixelSize(variant));

    bool whole = true;
    for (int32_t top = rect.y1; top < rect.y2; top += kZrleTileSize) {
        // Tested before the stripe is compressed, because bytes given to zlib_ cannot be taken
        // back.
        if (memory_.Length() + worstCase > kZrleMaxRectBytes) {
            if (top == rect.y1)
                throw ctl::Exception(ctl::Report::ErrorType, "ZRLE: not enough space for first line?", 0, nullptr, 0);
            actual.y2 = top;
            whole = false;
            break;
        }
        const int32_t bottom = std::min(top + kZrleTileSize, rect.y2);
        for (int32_t left = rect.x1; left < rect.x2; left += kZrleTileSize) {
            Rect tile(left, top, std::min(left + kZrleTileSize, rect.x2), bottom);
            getter.GetImage(buffer, tile, 0);
            tileBytes_.clear();
            encodeTile(buffer, tile.Width(), tile.Height(), tileBytes_);
            zlib_.WriteBytes(tileBytes_.data(), tileBytes_.size());
        }
        // Without this, memory_.Length() would miss bytes still held by zlib_, and both the next
        // space test and the length sent would be wrong.
        zlib_.Flush();
    }

    writer_.StartRect(actual, kEncodingZrle);
    OutStream& out = writer_.GetOutStream();
    out.WriteU32(static_cast<uint32_t>(memory_.Length()));
    out.WriteBytes(memory_.Data(), memory_.Length());
    writer_.EndRect();
    return whole;
}

}  // namespace glimra
