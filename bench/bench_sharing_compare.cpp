// The comparing change tracker on a 1920 x 1080 32-bit frame: each iteration
// changes one pixel in a share of the 16 x 16 blocks, reports the whole frame
// and compares. Items per second are frames per second. The anchor is one
// memcmp of two equal frames of the same size, which reads all of both.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/server/ComparingChangeTracker.h"

using namespace glimra;

namespace {

const PixelFormat kFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0);

void Paint(OwnedPixelFrame& frame)
{
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) frame.FillRect(Rect(x, y, x + 1, y + 1), uint32_t(x * 7 + y * 13));
}

void CompareFullHdFrame(benchmark::State& state)
{
    const int width = 1920, height = 1080, block = ComparingChangeTracker::kBlockSize;
    const int percentChanged = static_cast<int>(state.range(0));
    OwnedPixelFrame frame(kFormat, width, height);
    Paint(frame);
    ComparingChangeTracker tracker(frame);

    // The blocks to change, spread evenly over the frame; in each the changed
    // pixel sits on a different row, so the comparison finds it at varying depth.
    std::vector<Rect> pixels;
    int blocksAcross = (width + block - 1) / block, blocksDown = (height + block - 1) / block;
    for (int i = 0; i < blocksAcross * blocksDown; ++i) {
        if (i * percentChanged / 100 == (i + 1) * percentChanged / 100) continue;
        int x = (i % blocksAcross) * block + i % block;
        int y = std::min((i / blocksAcross) * block + (i * 7) % block, height - 1);
        pixels.emplace_back(x, y, x + 1, y + 1);
    }

    const Region whole(Rect(0, 0, width, height));
    uint32_t value = 0;
    for (auto _ : state) {
        ++value;
        for (const Rect& p : pixels) frame.FillRect(p, value);
        tracker.AddChanged(whole);
        tracker.Compare();
        benchmark::DoNotOptimize(tracker.Changed().NumRects());
        tracker.Clear();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["blocks_changed"] = static_cast<double>(pixels.size());
}

void MemcmpFullHdFrames(benchmark::State& state)
{
    OwnedPixelFrame live(kFormat, 1920, 1080), kept(kFormat, 1920, 1080);
    Paint(live);
    Paint(kept);
    const size_t bytes = size_t(live.Width()) * size_t(live.Height()) * size_t(live.BytesPerPixel());
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::memcmp(live.Data(), kept.Data(), bytes));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(CompareFullHdFrame)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcmpFullHdFrames)->Unit(benchmark::kMillisecond);
