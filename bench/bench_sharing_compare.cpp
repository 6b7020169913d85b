// The comparing change tracker on a 1920 x 1080 32-bit frame: each iteration
// changes one pixel in a share of the 16 x 16 blocks, reports the whole frame
// and compares. Items per second are frames per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/server/ComparingChangeTracker.h"

using namespace glimra;

namespace {

void CompareFullHdFrame(benchmark::State& state)
{
    const int width = 1920, height = 1080, block = ComparingChangeTracker::kBlockSize;
    const int percentChanged = static_cast<int>(state.range(0));
    OwnedPixelFrame frame(PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame.FillRect(Rect(x, y, x + 1, y + 1), uint32_t(x * 7 + y * 13));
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

}  // namespace

BENCHMARK(CompareFullHdFrame)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
