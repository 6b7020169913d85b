// ZRLE encoding of a 1920 x 1080 frame of desktop-like content (flat areas,
// text-like detail, a photo-like gradient, a patch of noise) beside zlib
// deflate at the same level over the frame's raw bytes (the anchor). Items per
// second are frames per second; "ratio" is raw bytes over compressed bytes and
// "crc32" the checksum of the encoded update, which a faster encoder leaves
// unchanged. DeflateZrleTilesFullHd deflates the tile bytes the encoder
// produces for a 32-bit viewer (taken back out of its output), with one flush
// at the end: the share of the encoding that is zlib's alone.
//
// Each iteration starts a fresh connection (a new deflate stream), as the
// first full update to a new viewer does. A rectangle the encoder cuts at a
// stripe is continued as the next updates would continue it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/pixels/PixelTranslator.h"
#include "glimra/protocol/MemoryOutStream.h"
#include "glimra/protocol/ProtocolParams.h"
#include "glimra/protocol/ServerMessageWriter.h"
#include "glimra/testing/DesktopContent.h"

using namespace glimra;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

PixelFormat Captured() { return PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0); }

const OwnedPixelFrame& Frame()
{
    static OwnedPixelFrame* frame = [] {
        auto* f = new OwnedPixelFrame(Captured(), kWidth, kHeight);
        PaintDesktopContent(*f, 1);
        return f;
    }();
    return *frame;
}

PixelFormat ViewerFormat(int64_t bpp)
{
    switch (bpp) {
    case 8: return PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6);
    case 16: return PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0);
    default: return Captured();
    }
}

// One full update of the frame for a new viewer of `format`, into `out`.
void EncodeFrame(const PixelFormat& format, PixelTranslator& translator, MemoryOutStream& out)
{
    ProtocolParams params;
    params.width = kWidth;
    params.height = kHeight;
    params.pixelFormat = format;
    ServerMessageWriter writer(params, out);
    for (Rect rest(0, 0, kWidth, kHeight); !rest.IsEmpty();) {
        Rect actual;
        writer.WriteRect(rest, translator, actual);
        rest.y1 = actual.y2;
    }
}

void ZrleEncodeFullHd(benchmark::State& state)
{
    OwnedPixelFrame& frame = const_cast<OwnedPixelFrame&>(Frame());
    const PixelFormat format = ViewerFormat(state.range(0));
    PixelTranslator translator;
    translator.Init(frame, format);
    size_t compressed = 0;
    uLong crc = 0;
    for (auto _ : state) {
        MemoryOutStream out;
        EncodeFrame(format, translator, out);
        compressed = out.Length();
        benchmark::DoNotOptimize(out.Data());
        state.PauseTiming();
        crc = crc32(0, out.Data(), uInt(out.Length()));
        state.ResumeTiming();
    }
    const double raw = double(kWidth) * kHeight * (format.bpp / 8);
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = double(compressed);
    state.counters["ratio"] = raw / double(compressed);
    state.counters["crc32"] = double(crc);
}

// The uncompressed tile bytes of a 32-bit viewer's update: each rectangle is a
// 12-byte header, a 4-byte big-endian length and its part of one zlib stream.
std::vector<uint8_t> ZrleTileBytes()
{
    PixelTranslator translator;
    translator.Init(const_cast<OwnedPixelFrame&>(Frame()), Captured());
    MemoryOutStream out;
    EncodeFrame(Captured(), translator, out);
    const std::vector<uint8_t> encoded(out.Data(), out.Data() + out.Length());
    std::vector<uint8_t> compressed;
    for (size_t at = 0; at + 16 <= encoded.size();) {
        const size_t length = size_t(encoded[at + 12]) << 24 | size_t(encoded[at + 13]) << 16 |
                              size_t(encoded[at + 14]) << 8 | size_t(encoded[at + 15]);
        compressed.insert(compressed.end(), encoded.begin() + long(at + 16), encoded.begin() + long(at + 16 + length));
        at += 16 + length;
    }
    std::vector<uint8_t> tiles(size_t(kWidth) * kHeight * 5);
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = compressed.data();
    zs.avail_in = uInt(compressed.size());
    zs.next_out = tiles.data();
    zs.avail_out = uInt(tiles.size());
    inflate(&zs, Z_SYNC_FLUSH);
    tiles.resize(tiles.size() - zs.avail_out);
    inflateEnd(&zs);
    return tiles;
}

void DeflateZrleTilesFullHd(benchmark::State& state)
{
    static const std::vector<uint8_t> tiles = ZrleTileBytes();
    std::vector<uint8_t> out(compressBound(uLong(tiles.size())));
    size_t compressed = 0;
    for (auto _ : state) {
        z_stream zs{};
        deflateInit(&zs, Z_DEFAULT_COMPRESSION);
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        // Fed in the encoder's 16 KiB steps.
        for (size_t at = 0; at < tiles.size(); at += 16384) {
            zs.next_in = const_cast<uint8_t*>(tiles.data() + at);
            zs.avail_in = uInt(std::min<size_t>(16384, tiles.size() - at));
            deflate(&zs, at + 16384 >= tiles.size() ? Z_SYNC_FLUSH : Z_NO_FLUSH);
        }
        compressed = out.size() - zs.avail_out;
        deflateEnd(&zs);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["tile_bytes"] = double(tiles.size());
    state.counters["bytes"] = double(compressed);
}

void DeflateRawFullHd(benchmark::State& state)
{
    const OwnedPixelFrame& frame = Frame();
    const size_t raw = size_t(kWidth) * kHeight * 4;
    std::vector<uint8_t> out(compressBound(uLong(raw)));
    size_t compressed = 0;
    for (auto _ : state) {
        z_stream zs{};
        deflateInit(&zs, Z_DEFAULT_COMPRESSION);
        zs.next_in = frame.Data();
        zs.avail_in = uInt(raw);
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_SYNC_FLUSH);
        compressed = out.size() - zs.avail_out;
        deflateEnd(&zs);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = double(compressed);
    state.counters["ratio"] = double(raw) / double(compressed);
}

}  // namespace

BENCHMARK(ZrleEncodeFullHd)->Arg(32)->Arg(16)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(DeflateRawFullHd)->Unit(benchmark::kMillisecond);
BENCHMARK(DeflateZrleTilesFullHd)->Unit(benchmark::kMillisecond);
