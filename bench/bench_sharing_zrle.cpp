// ZRLE encoding of a 1920 x 1080 frame of desktop-like content (flat areas,
// text-like detail, a photo-like gradient, a patch of noise) beside zlib
// deflate at the same level over the frame's raw bytes. Items per second are
// frames per second; "ratio" is raw bytes over compressed bytes.
//
// Each iteration starts a fresh connection (a new deflate stream), as the
// first full update to a new viewer does. A rectangle the encoder cuts at a
// stripe is continued as the next updates would continue it.

#include <benchmark/benchmark.h>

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

void ZrleEncodeFullHd(benchmark::State& state)
{
    OwnedPixelFrame& frame = const_cast<OwnedPixelFrame&>(Frame());
    const PixelFormat format = ViewerFormat(state.range(0));
    PixelTranslator translator;
    translator.Init(frame, format);
    size_t compressed = 0;
    for (auto _ : state) {
        ProtocolParams params;
        params.width = kWidth;
        params.height = kHeight;
        params.pixelFormat = format;
        MemoryOutStream out;
        ServerMessageWriter writer(params, out);
        for (Rect rest(0, 0, kWidth, kHeight); !rest.IsEmpty();) {
            Rect actual;
            writer.WriteRect(rest, translator, actual);
            rest.y1 = actual.y2;
        }
        compressed = out.Length();
        benchmark::DoNotOptimize(out.Data());
    }
    const double raw = double(kWidth) * kHeight * (format.bpp / 8);
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = double(compressed);
    state.counters["ratio"] = raw / double(compressed);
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
