/*
 * Converts pixels from a source frame's format to a target format through lookup tables. Init
 * checks both formats, picks one translation function and fills the table that function expects;
 * GetImage and TranslateRow then run the pair over a rectangle or a single row. The table lives in
 * the vector matching the target's pixel width, so the builders and TableData must choose by the
 * same rule. For a colour-mapped target the peer also needs the colours behind the indices, which
 * go out through the writer. Later changes to a source colour map come in through
 * SetColourMapEntries, which refreshes table entries or sends them on.
 */
#include "glimra/pixels/PixelTranslator.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/ColourCube.h"
#include "glimra/pixels/PixelFormatCheck.h"
#include "glimra/pixels/PixelFrame.h"
#include "glimra/protocol/ServerMessageWriter.h"

namespace glimra {

namespace {

// Categories of an unusable source and target format.
constexpr int kBadSourceCategory = 32;
constexpr int kBadTargetCategory = 34;
// Logical-error codes.
constexpr int kNoFunction = 258;
// Each table builder passes its own code to RequireHostOrder, so the exception tells which kind of
// table was refused.
constexpr int kColourMapOrder = 68;
constexpr int kTrueColourOrder = 94;
constexpr int kCubeOrder = 147;
constexpr int kRgbOrder = 186;
constexpr int kRgbCubeOrder = 222;

constexpr bool kHostBigEndian = std::endian::native == std::endian::big;

// Copies the bytes instead of casting the pointer, because a pixel's address need not be aligned
// for T.
template <typename T>
T Load(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T>
void Store(uint8_t* p, T value)
{
    std::memcpy(p, &value, sizeof(T));
}

// Narrows a host-order pixel to T and swaps its bytes if the target's order differs from the
// host's. Doing this while a table is built spares the translation loops any swapping. One-byte
// pixels pass unchanged.
template <typename T>
T InTargetOrder(uint32_t value, const PixelFormat& target)
{
    T v = static_cast<T>(value);
    if constexpr (sizeof(T) == 2) {
        if (target.bigEndian != kHostBigEndian) v = static_cast<T>((v >> 8) | (v << 8));
    } else if constexpr (sizeof(T) == 4) {
        if (target.bigEndian != kHostBigEndian) v = __builtin_bswap32(v);
    }
    return v;
}

// One channel c of 0..sMax scaled to 0..tMax with rounding.
uint32_t Scale(uint32_t c, uint32_t sMax, uint32_t tMax)
{
    // 16 of 31 scaled to 255 gives (16 * 255 + 15) / 31 = 132, and 31 gives exactly 255. sMax must
    // not be 0, which HasPossibleChannels ensures for true-colour formats.
    return (c * tMax + sMax / 2) / sMax;
}

// The translation functions. Each reads host-order source pixels of S and
// writes target pixels of T; the table already holds target pixels in the
// target's byte order.
template <typename S, typename T>
void TranslateSingle(const void* table, const PixelFormat&, const uint8_t* source, int sourceStride,
                     const PixelFormat&, uint8_t* target, int targetStride, int width, int height)
{
    const T* t = static_cast<const T*>(table);
    for (int y = 0; y < height; ++y) {
        // The whole source pixel is the index, so the table needs an entry for every value of S:
        // 256 or 65536. No bounds are checked here.
        for (int x = 0; x < width; ++x) Store<T>(target + x * sizeof(T), t[Load<S>(source + x * sizeof(S))]);
        source += ptrdiff_t(sourceStride) * ptrdiff_t(sizeof(S));
        target += ptrdiff_t(targetStride) * ptrdiff_t(sizeof(T));
    }
}

// Translates 32-bit pixels with one lookup per channel. With kCube the three values add up to a
// position in the colour cube, and a fourth lookup turns that into the final pixel.
template <typename T, bool kCube>
void TranslateRgb(const void* table, const PixelFormat& in, const uint8_t* source, int sourceStride,
                  const PixelFormat&, uint8_t* target, int targetStride, int width, int height)
{
    // The parts lie end to end in one table, each channel taking its maximum plus one entries.
    // With maxima of 255, green starts at 256, blue at 512 and the cube at 768. The builders must
    // append in this order.
    const T* red = static_cast<const T*>(table);
    const T* green = red + in.redMax + 1;
    const T* blue = green + in.greenMax + 1;
    const T* cube = blue + in.blueMax + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = Load<uint32_t>(source + x * 4);
            // Adding equals or-ing as long as the target's channels share no bits, since nothing
            // carries; this holds for swapped entries as well.
            T v = static_cast<T>(red[(p >> in.redShift) & uint32_t(in.redMax)] +
                                 green[(p >> in.greenShift) & uint32_t(in.greenMax)] +
                                 blue[(p >> in.blueShift) & uint32_t(in.blueMax)]);
            if constexpr (kCube) v = cube[v];
            Store<T>(target + x * sizeof(T), v);
        }
        source += ptrdiff_t(sourceStride) * 4;
        target += ptrdiff_t(targetStride) * ptrdiff_t(sizeof(T));
    }
}

// Copies rows unchanged and ignores the table. Only the strides may differ between the two sides,
// and the buffers must not overlap, because rows are copied with memcpy.
void CopyIdentity(const void*, const PixelFormat& in, const uint8_t* source, int sourceStride, const PixelFormat& out,
                  uint8_t* target, int targetStride, int width, int height)
{
    size_t rowBytes = size_t(width) * size_t(out.bpp / 8);
    for (int y = 0; y < height; ++y) {
        std::memcpy(target, source, rowBytes);
        source += ptrdiff_t(sourceStride) * (in.bpp / 8);
        target += ptrdiff_t(targetStride) * (out.bpp / 8);
    }
}

// Indexed by target bits / 16 (8, 16, 32 -> 0, 1, 2), then source bits / 16.
constexpr PixelTranslator::Function kSingleTable[3][2] = {
    {TranslateSingle<uint8_t, uint8_t>, TranslateSingle<uint16_t, uint8_t>},
    {TranslateSingle<uint8_t, uint16_t>, TranslateSingle<uint16_t, uint16_t>},
    {TranslateSingle<uint8_t, uint32_t>, TranslateSingle<uint16_t, uint32_t>},
};
constexpr PixelTranslator::Function kRgbTables[3] = {
    TranslateRgb<uint8_t, false>, TranslateRgb<uint16_t, false>, TranslateRgb<uint32_t, false>};
// One cube variant is enough, since ChooseForColourMappedTarget refuses targets other than 8 bits.
constexpr PixelTranslator::Function kRgbCubeTables = TranslateRgb<uint8_t, true>;

// These widths also keep the bpp / 16 indices of the function tables within 0 to 2.
bool SupportedWidth(int bpp)
{
    return bpp == 8 || bpp == 16 || bpp == 32;
}

}  // namespace

template <>
std::vector<uint8_t>& PixelTranslator::Table<uint8_t>() { return table8_; }
template <>
std::vector<uint16_t>& PixelTranslator::Table<uint16_t>() { return table16_; }
template <>
std::vector<uint32_t>& PixelTranslator::Table<uint32_t>() { return table32_; }

// The same choice by target width as in the builders; a mismatch would hand the function an empty
// or stale table.
const void* PixelTranslator::TableData() const
{
    switch (target_.bpp) {
    case 8: return table8_.data();
    case 16: return table16_.data();
    default: return table32_.data();
    }
}

// Keeps a pointer to the source but a copy of the target format, so the source frame must outlive
// its use here. If anything throws, function_ stays null and the translating calls refuse to run
// until a later Init succeeds.
void PixelTranslator::Init(PixelFrame& source, const PixelFormat& target, ServerMessageWriter* writer)
{
    source_ = &source;
    target_ = target;
    function_ = nullptr;

    const PixelFormat& in = source.GetPixelFormat();
    // Checked before any table is built: the builders divide by the source maxima and shift by the
    // channel shifts, which must therefore be possible ones.
    if (!SupportedWidth(in.bpp) || !HasPossibleChannels(in)) throw GlimraException(kBadSourceCategory, 0);
    if (!SupportedWidth(target.bpp) || !HasPossibleChannels(target)) throw GlimraException(kBadTargetCategory, 0);

    try {
        if (target.trueColour) ChooseForTrueColourTarget();
        else ChooseForColourMappedTarget(writer);
    } catch (...) {
        // A half-built table must not be used.
        function_ = nullptr;
        throw;
    }
}

void PixelTranslator::ChooseForTrueColourTarget()
{
    const PixelFormat& in = source_->GetPixelFormat();
    int targetIndex = target_.bpp / 16;
    // Equal formats need no table, so the source's byte order does not have to be the host's in
    // this case.
    if (in == target_) {
        function_ = CopyIdentity;
    } else if (in.trueColour && in.bpp == 32) {
        // A table indexed by whole 32-bit pixels would need 2^32 entries; one part per channel
        // needs only 768 for maxima of 255.
        function_ = kRgbTables[targetIndex];
        BuildRgbTables(kRgbOrder);
    } else if (in.trueColour) {
        function_ = kSingleTable[targetIndex][in.bpp / 16];
        BuildTrueColourTable(kTrueColourOrder);
    } else {
        // Source colour maps are handled only for one-byte pixels, whose table has 256 entries.
        if (in.bpp != 8) throw GlimraException(kBadSourceCategory, 0);
        function_ = kSingleTable[targetIndex][0];
        BuildColourMapTable(kColourMapOrder);
    }
}

void PixelTranslator::ChooseForColourMappedTarget(ServerMessageWriter* writer)
{
    if (target_.bpp != 8) throw GlimraException(kBadTargetCategory, 0);
    const PixelFormat& in = source_->GetPixelFormat();
    if (in.trueColour) {
        // A colour-mapped target can show only the colours in its map, so true colours are reduced
        // to a cube of evenly treated levels per channel.
        ColourCube cube(kCubeLevels, kCubeLevels, kCubeLevels);
        if (in.bpp == 32) {
            function_ = kRgbCubeTables;
            BuildRgbCubeTables(cube, kRgbCubeOrder);
        } else {
            function_ = kSingleTable[0][in.bpp / 16];
            BuildCubeTable(cube, kCubeOrder);
        }
        // The pixels will be indices into the cube's colours, so the peer has to receive those
        // colours. Without a writer nothing is sent.
        if (writer != nullptr) writer->WriteSetColourMapEntries(0, cube.Size(), cube);
        return;
    }
    if (in.bpp != 8) throw GlimraException(kBadSourceCategory, 0);
    // Both sides use 8-bit indices, so pixels pass unchanged and the source's whole map is sent to
    // give them the same colours.
    function_ = CopyIdentity;
    SetColourMapEntries(0, 256, writer);
}

void PixelTranslator::RequireHostOrder(int code) const
{
    const PixelFormat& in = source_->GetPixelFormat();
    // Load reads pixels in host order, so wider source pixels in the other order would pick wrong
    // entries. One-byte pixels have no order and pass.
    if (in.bpp > 8 && in.bigEndian != kHostBigEndian) throw GlimraException(GlimraException::kLogicalError, code);
}

namespace {

// Overwrites entries first to first + count - 1 in place without resizing, so the table must
// already be large enough. Without a map the entries become black.
template <typename T>
void FillColourMapTable(std::vector<T>& table, ColourMap* map, const PixelFormat& target, int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        uint16_t r = 0, g = 0, b = 0;
        if (map != nullptr) map->Lookup(i, &r, &g, &b);
        table[size_t(i)] = InTargetOrder<T>(target.PixelFromRGB(r, g, b), target);
    }
}

template <typename T>
void FillTrueColourTable(std::vector<T>& table, const PixelFormat& in, const PixelFormat& out)
{
    // One entry for each possible pixel, 256 or 65536; 32-bit sources take the per-channel route
    // instead.
    table.assign(size_t{1} << in.bpp, 0);
    for (uint32_t i = 0; i < table.size(); ++i) {
        uint32_t r = Scale((i >> in.redShift) & uint32_t(in.redMax), uint32_t(in.redMax), uint32_t(out.redMax));
        uint32_t g = Scale((i >> in.greenShift) & uint32_t(in.greenMax), uint32_t(in.greenMax), uint32_t(out.greenMax));
        uint32_t b = Scale((i >> in.blueShift) & uint32_t(in.blueMax), uint32_t(in.blueMax), uint32_t(out.blueMax));
        table[i] = InTargetOrder<T>((r << out.redShift) | (g << out.greenShift) | (b << out.blueShift), out);
    }
}

// Appends the red, green and blue parts in the order TranslateRgb expects. Each entry is already
// scaled, shifted and in target byte order, leaving just lookups and additions for each pixel.
template <typename T>
void FillRgbTables(std::vector<T>& table, const PixelFormat& in, const PixelFormat& out)
{
    table.clear();
    // The 3 is there because every channel has entries from 0 up to and including its maximum.
    table.reserve(size_t(in.redMax + in.greenMax + in.blueMax + 3));
    const int maxima[3][3] = {{in.redMax, out.redMax, out.redShift},
                              {in.greenMax, out.greenMax, out.greenShift},
                              {in.blueMax, out.blueMax, out.blueShift}};
    for (const auto& channel : maxima) {
        for (int j = 0; j <= channel[0]; ++j)
            table.push_back(InTargetOrder<T>(Scale(uint32_t(j), uint32_t(channel[0]), uint32_t(channel[1]))
                                                 << channel[2], out));
    }
}

}  // namespace

void PixelTranslator::BuildColourMapTable(int code)
{
    RequireHostOrder(code);
    // Sizes the table to 256 entries and fills them all, so that SetColourMapEntries can later
    // replace a part in place.
    auto fill = [&](auto& table) {
        table.assign(256, 0);
        FillColourMapTable(table, source_->GetColourMap(), target_, 0, 256);
    };
    switch (target_.bpp) {
    case 8: fill(table8_); break;
    case 16: fill(table16_); break;
    default: fill(table32_); break;
    }
}

void PixelTranslator::BuildTrueColourTable(int code)
{
    RequireHostOrder(code);
    const PixelFormat& in = source_->GetPixelFormat();
    switch (target_.bpp) {
    case 8: FillTrueColourTable(table8_, in, target_); break;
    case 16: FillTrueColourTable(table16_, in, target_); break;
    default: FillTrueColourTable(table32_, in, target_); break;
    }
}

void PixelTranslator::BuildCubeTable(const ColourCube& cube, int code)
{
    RequireHostOrder(code);
    const PixelFormat& in = source_->GetPixelFormat();
    table8_.assign(size_t{1} << in.bpp, 0);
    for (uint32_t i = 0; i < table8_.size(); ++i) {
        uint32_t r = Scale((i >> in.redShift) & uint32_t(in.redMax), uint32_t(in.redMax), uint32_t(cube.NRed() - 1));
        uint32_t g =
            Scale((i >> in.greenShift) & uint32_t(in.greenMax), uint32_t(in.greenMax), uint32_t(cube.NGreen() - 1));
        uint32_t b = Scale((i >> in.blueShift) & uint32_t(in.blueMax), uint32_t(in.blueMax), uint32_t(cube.NBlue() - 1));
        // The cube position counts blue fastest, then green, then red. With 6 levels a channel,
        // levels 1, 2, 3 give (1 * 6 + 2) * 6 + 3 = 51. Entry turns the position into the pixel
        // value.
        table8_[i] = static_cast<uint8_t>(cube.Entry(int((r * uint32_t(cube.NGreen()) + g) * uint32_t(cube.NBlue()) + b)));
    }
}

void PixelTranslator::BuildRgbTables(int code)
{
    RequireHostOrder(code);
    const PixelFormat& in = source_->GetPixelFormat();
    switch (target_.bpp) {
    case 8: FillRgbTables(table8_, in, target_); break;
    case 16: FillRgbTables(table16_, in, target_); break;
    default: FillRgbTables(table32_, in, target_); break;
    }
}

// Stores each channel's level already multiplied by its step in the cube, so that the sum in
// TranslateRgb is the cube position. With 6 levels, levels 1, 2, 3 store 36, 12 and 3, which add
// up to 51. Positions must fit in a byte, as both the entries and their sum are uint8_t.
void PixelTranslator::BuildRgbCubeTables(const ColourCube& cube, int code)
{
    RequireHostOrder(code);
    const PixelFormat& in = source_->GetPixelFormat();
    table8_.clear();
    const uint32_t nGreen = uint32_t(cube.NGreen()), nBlue = uint32_t(cube.NBlue());
    for (int j = 0; j <= in.redMax; ++j)
        table8_.push_back(uint8_t(Scale(uint32_t(j), uint32_t(in.redMax), uint32_t(cube.NRed() - 1)) * nGreen * nBlue));
    for (int j = 0; j <= in.greenMax; ++j)
        table8_.push_back(uint8_t(Scale(uint32_t(j), uint32_t(in.greenMax), nGreen - 1) * nBlue));
    for (int j = 0; j <= in.blueMax; ++j) table8_.push_back(uint8_t(Scale(uint32_t(j), uint32_t(in.blueMax), nBlue - 1)));
    // The cube part comes last, where TranslateRgb looks for it after the three channels.
    for (int i = 0; i < cube.Size(); ++i) table8_.push_back(static_cast<uint8_t>(cube.Entry(i)));
}

void PixelTranslator::GetImage(void* destination, const Rect& rect, int stride)
{
    if (function_ == nullptr) throw GlimraException(GlimraException::kLogicalError, kNoFunction);
    if (stride == 0) stride = rect.Width();
    // The rectangle in the source's own coordinates, cut to the source.
    Rect local = rect.Translate(Point() - origin_);
    // Parts of the request outside the source are not translated, and their place in the
    // destination stays untouched.
    Rect inside = local.Intersect(Rect(0, 0, source_->Width(), source_->Height()));
    if (inside.IsEmpty() || source_->Data() == nullptr) return;

    const PixelFormat& in = source_->GetPixelFormat();
    const uint8_t* from = source_->PixelAt(inside.x1, inside.y1);
    // Keeps the visible part at its place in the full request: if local starts at x = -3, writing
    // begins 3 pixels into the row. The stride counts target pixels.
    uint8_t* to = static_cast<uint8_t*>(destination) +
                  (ptrdiff_t(inside.y1 - local.y1) * stride + (inside.x1 - local.x1)) * (target_.bpp / 8);
    function_(TableData(), in, from, source_->GetStride(), target_, to, stride, inside.Width(), inside.Height());
}

void PixelTranslator::TranslateRow(const void* source, void* target, int count)
{
    if (function_ == nullptr) throw GlimraException(GlimraException::kLogicalError, kNoFunction);
    // With a height of 1 the strides are never used to reach another row, so count serves for
    // both.
    function_(TableData(), source_->GetPixelFormat(), static_cast<const uint8_t*>(source), count, target_,
              static_cast<uint8_t*>(target), count, count, 1);
}

// Passes on a change in the source's colour map. A true-colour target gets the affected table
// entries rebuilt; a colour-mapped one keeps its pixels, and the peer is sent the new colours
// instead. A true-colour source has no map to follow, so the call does nothing.
void PixelTranslator::SetColourMapEntries(int first, int count, ServerMessageWriter* writer)
{
    if (source_ == nullptr) return;
    const PixelFormat& in = source_->GetPixelFormat();
    if (in.trueColour) return;
    // Only the entries a pixel of the source can name exist.
    const int entries = 1 << std::min(in.bpp, 16);
    if (first < 0 || first >= entries) return;
    // A count of 0 or less means up to the last entry. A range that runs over is cut: first 250
    // with count 10 leaves 6 of 256. Comparing with entries - first avoids overflow in first +
    // count.
    if (count <= 0 || count > entries - first) count = entries - first;

    ColourMap* map = source_->GetColourMap();
    if (target_.trueColour) {
        // Without a chosen function there may be no filled table, and writing entries would run
        // past its end.
        if (function_ == nullptr) return;
        switch (target_.bpp) {
        case 8: FillColourMapTable(table8_, map, target_, first, count); break;
        case 16: FillColourMapTable(table16_, map, target_, first, count); break;
        default: FillColourMapTable(table32_, map, target_, first, count); break;
        }
        return;
    }
    if (writer != nullptr && map != nullptr) writer->WriteSetColourMapEntries(first, count, *map);
}

}  // namespace glimra
