// The time from a drawing on the sharer's display to its pixels in the
// viewer's window: the sharer host and the viewer host, each on an Xvfb of
// its own, joined over loopback TCP as in the end-to-end tests. The clock
// starts before XFillRectangle (or XPutImage) and XSync on the sharer's
// display and stops when, after a damage event of the viewer's window,
// XGetImage shows the new pixels there.
//
// The sharer's screen is 1920 x 1080. Two changes, each with the change hooks
// and with polling only (the hosts' use-hooks flag cleared):
// - a small rectangle, 16 x 16, at a random place each time; its median and 95th percentile are also
//   given as multiples of the stripe-poll tick (78 ms with hooks, 3 ms
//   without) and, by polling alone, of one pass of the poll;
// - the whole screen filled with noise; its median and 95th percentile are
//   also given as multiples of the time its update's bytes take at the
//   approved rate.
// The drawings use colours of the viewer's 6 x 6 x 6 cube, which the viewer
// shows unchanged.
//
// One pass of the stripe poll (65 ticks: 64 stripes and the turn back to the
// top) is measured by polling alone: a small rectangle is drawn twice at one
// place, the second time as soon as the first has reached the viewer. The
// poll has just gone past that stripe, so the second drawing waits for the
// whole pass; the time between the two arrivals is one pass (the delivery of
// each drawing cancels out).

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "glimra/e2e/HostProcess.h"
#include "glimra/e2e/ViewerWatch.h"
#include "glimra/testing/XvfbServer.h"

using glimra::XvfbServer;
using glimra::hosts::HostProcess;
using glimra::hosts::ViewerWatch;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kBox = 16;
// The corner where both pointers rest; the cursors drawn there are not compared.
constexpr int kCorner = 48;

uint32_t CubeColour(unsigned index)
{
    return (index / 36 % 6 * 51) << 16 | (index / 6 % 6 * 51) << 8 | (index % 6 * 51);
}

// The two hosts on their displays, up to the viewer's window showing.
struct Rig {
    explicit Rig(bool hooks)
        : sharerX(kWidth, kHeight, 24, {"-br"}), viewerX(2560, 1440, 24, {"-br"})
    {
        if (sharerX.Connection() == nullptr || viewerX.Connection() == nullptr) return;
        watch = std::make_unique<ViewerWatch>(viewerX.Connection());
        std::vector<std::string> options{GLIMRA_SHARER_HOST, "--trace"};
        if (!hooks) options.push_back("--no-hooks");
        sharer = std::make_unique<HostProcess>(options, sharerX.Name());
        const auto port = sharer->WaitForWord("listening");
        const auto approved = sharer->WaitForWord("approved");
        if (!port || !approved) return;
        rate = std::strtod(approved->c_str(), nullptr);
        viewer = std::make_unique<HostProcess>(std::vector<std::string>{GLIMRA_VIEWER_HOST, "--connect", *port},
                                               viewerX.Name());
        ready = watch->WaitForWindow();
        for (Display* display : {sharerX.Connection(), viewerX.Connection()}) {
            XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, DisplayWidth(display, 0) - 1,
                         DisplayHeight(display, 0) - 1);
            XSync(display, False);
        }
    }

    // The bytes sent so far, as the sharer's trace last told.
    double Transmitted()
    {
        while (auto line = sharer->WaitForWord("transmitted", std::chrono::milliseconds(0))) {
            std::istringstream words(*line);
            unsigned long handle = 0;
            words >> handle >> transmitted;
        }
        return transmitted;
    }

    XvfbServer sharerX, viewerX;
    std::unique_ptr<ViewerWatch> watch;
    std::unique_ptr<HostProcess> sharer, viewer;
    double rate = 0, transmitted = 0;
    bool ready = false;
};

// Whether the viewer's window shows the expected colours over a rectangle
// of the frame (the window shows the frame from its top-left corner).
bool Shows(ViewerWatch& watch, int x, int y, int width, int height, const std::vector<uint32_t>& expected)
{
    XImage* image = watch.Grab(x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return false;
    bool same = true;
    for (int py = 0; py < height && same; ++py) {
        if (x + width > kWidth - kCorner && y + py >= kHeight - kCorner) break;
        const auto* row = reinterpret_cast<const uint32_t*>(image->data + static_cast<long>(py) * image->bytes_per_line);
        for (int px = 0; px < width && same; ++px) same = (row[px] & 0xffffff) == expected[static_cast<size_t>(py) * width + px];
    }
    XDestroyImage(image);
    return same;
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

void Latency(benchmark::State& state, bool hooks, bool fullScreen)
{
    Rig rig(hooks);
    if (!rig.ready) {
        state.SkipWithError("the hosts did not start");
        return;
    }
    Display* display = rig.sharerX.Connection();
    const Window root = DefaultRootWindow(display);
    GC gc = XCreateGC(display, root, 0, nullptr);
    const int width = fullScreen ? kWidth : kBox, height = fullScreen ? kHeight : kBox;
    int x = 0, y = 0;
    std::vector<uint32_t> expected(static_cast<size_t>(width) * height);
    XImage* image = XCreateImage(display, DefaultVisual(display, 0), 24, ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
    image->data = reinterpret_cast<char*>(expected.data());
    std::mt19937 random(7);

    std::vector<double> latencies, ratios;
    unsigned round = 0;
    for (auto _ : state) {
        // Each round a different picture, made before the clock starts.
        if (fullScreen) {
            for (uint32_t& pixel : expected) pixel = CubeColour(random() % 216);
        } else {
            // Anywhere on the screen, so that the stripe poll meets it after
            // a random part of its pass, not right after finding the last one.
            std::fill(expected.begin(), expected.end(), CubeColour(round++ * 37 % 215 + 1));
            x = static_cast<int>(random() % (kWidth - kCorner - kBox));
            y = static_cast<int>(random() % (kHeight - kCorner - kBox));
        }
        const double before = rig.Transmitted();
        const auto start = std::chrono::steady_clock::now();
        if (fullScreen) {
            XPutImage(display, root, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        } else {
            XSetForeground(display, gc, expected[0]);
            XFillRectangle(display, root, gc, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        }
        XSync(display, False);
        if (!rig.watch->WaitUntil([&] { return Shows(*rig.watch, x, y, width, height, expected); },
                                  std::chrono::seconds(30))) {
            state.SkipWithError("the change did not reach the viewer");
            break;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1000);
        if (fullScreen) ratios.push_back(seconds / ((rig.Transmitted() - before) * 8 / rig.rate));
    }
    image->data = nullptr;
    XDestroyImage(image);
    XFreeGC(display, gc);
    if (latencies.empty()) return;

    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p95_ms"] = Percentile(latencies, 0.95);
    if (fullScreen) {
        state.counters["median_per_send_time"] = Percentile(ratios, 0.5);
        state.counters["p95_per_send_time"] = Percentile(ratios, 0.95);
        state.counters["approved_bps"] = rig.rate;
    } else {
        const double tick = hooks ? 78.0 : 3.0;
        state.counters["median_per_tick"] = state.counters["median_ms"] / tick;
        state.counters["p95_per_tick"] = state.counters["p95_ms"] / tick;
    }
}

// One pass of the stripe poll, by polling alone (see the top of the file).
void PollPass(benchmark::State& state)
{
    Rig rig(false);
    if (!rig.ready) {
        state.SkipWithError("the hosts did not start");
        return;
    }
    Display* display = rig.sharerX.Connection();
    GC gc = XCreateGC(display, DefaultRootWindow(display), 0, nullptr);
    std::mt19937 random(11);
    unsigned round = 0;
    // Draws a box of a fresh colour and waits until the viewer shows it.
    const auto drawAndWait = [&](int x, int y) {
        const uint32_t colour = CubeColour(round++ * 37 % 215 + 1);
        const std::vector<uint32_t> expected(static_cast<size_t>(kBox) * kBox, colour);
        XSetForeground(display, gc, colour);
        XFillRectangle(display, DefaultRootWindow(display), gc, x, y, kBox, kBox);
        XSync(display, False);
        return rig.watch->WaitUntil([&] { return Shows(*rig.watch, x, y, kBox, kBox, expected); },
                                    std::chrono::seconds(30));
    };
    std::vector<double> passes;
    for (auto _ : state) {
        const int x = static_cast<int>(random() % (kWidth - kCorner - kBox));
        const int y = static_cast<int>(random() % (kHeight - kCorner - kBox));
        if (!drawAndWait(x, y)) {
            state.SkipWithError("the change did not reach the viewer");
            break;
        }
        const auto first = std::chrono::steady_clock::now();
        if (!drawAndWait(x, y)) {
            state.SkipWithError("the change did not reach the viewer");
            break;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
        state.SetIterationTime(seconds);
        passes.push_back(seconds * 1000);
    }
    XFreeGC(display, gc);
    if (passes.empty()) return;
    state.counters["median_ms"] = Percentile(passes, 0.5);
    state.counters["max_ms"] = Percentile(passes, 1.0);
    state.counters["ticks_per_pass"] = 65;
    state.counters["median_tick_ms"] = Percentile(passes, 0.5) / 65;
}

}  // namespace

BENCHMARK(PollPass)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Latency, small_hooks, true, false)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Latency, small_polling, false, false)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Latency, full_noise_hooks, true, true)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Latency, full_noise_polling, false, true)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
