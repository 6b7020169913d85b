// Grabbing a 1920 x 1080 screen of depth 24 from an Xvfb of its own, with
// MIT-SHM and without it: the whole frame in one rectangle, in 64 stripes of
// whole rows, and in 64 columns (narrower than the frame, which go through a
// second buffer). Items per second are frames per second.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>
#include <vector>

#include "glimra/capture/ScreenFrame.h"
#include "glimra/testing/DesktopContent.h"
#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/pixels/XResources.h"
#include "glimra/region/Region.h"
#include "glimra/testing/XvfbServer.h"

using namespace glimra;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kStripes = 64;

enum Shape { kWhole, kRows, kColumns };

// One server per setting, kept for the whole run; its screen shows a desktop.
XvfbServer& Server(bool shared)
{
    static std::unique_ptr<XvfbServer> servers[2];
    std::unique_ptr<XvfbServer>& server = servers[shared ? 1 : 0];
    if (!server) {
        std::vector<std::string> extra;
        if (!shared) extra = {"-extension", "MIT-SHM"};
        server = std::make_unique<XvfbServer>(kWidth, kHeight, 24, extra);
        if (Display* display = server->Connection()) {
            OwnedPixelFrame desktop(PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0), kWidth, kHeight);
            PaintDesktopContent(desktop, 1);
            XImage* image = XCreateImage(display, DefaultVisual(display, 0), 24, ZPixmap, 0,
                                         reinterpret_cast<char*>(desktop.Data()), kWidth, kHeight, 32, kWidth * 4);
            GraphicsContext gc(display, DefaultRootWindow(display));
            XPutImage(display, DefaultRootWindow(display), gc.Get(), image, 0, 0, 0, 0, kWidth, kHeight);
            image->data = nullptr;
            XDestroyImage(image);
            XSync(display, False);
        }
    }
    return *server;
}

void GrabScreen(benchmark::State& state)
{
    const bool shared = state.range(0) != 0;
    const auto shape = static_cast<Shape>(state.range(1));
    XvfbServer& server = Server(shared);
    if (server.Connection() == nullptr) {
        state.SkipWithError("no Xvfb");
        return;
    }
    ScreenFrame frame(server.Connection());
    std::vector<Rect> rects;
    for (int i = 0; i < kStripes; ++i) {
        if (shape == kRows) rects.emplace_back(0, i * kHeight / kStripes, kWidth, (i + 1) * kHeight / kStripes);
        if (shape == kColumns) rects.emplace_back(i * kWidth / kStripes, 0, (i + 1) * kWidth / kStripes, kHeight);
    }
    if (shape == kWhole) rects.emplace_back(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        for (const Rect& rect : rects) frame.GrabRect(rect);
        XSync(server.Connection(), False);
        benchmark::DoNotOptimize(frame.Data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(shared ? "MIT-SHM" : "plain") +
                   (shape == kWhole ? " whole" : shape == kRows ? " 64 row stripes" : " 64 columns"));
}

}  // namespace

BENCHMARK(GrabScreen)->ArgsProduct({{1, 0}, {kWhole, kRows, kColumns}})->Unit(benchmark::kMillisecond);
