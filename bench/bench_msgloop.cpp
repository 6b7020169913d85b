// Cost of the message loop: posting and dispatching on one thread, and a message
// going to another thread's window and its answer coming back.
#include <benchmark/benchmark.h>

#include <future>
#include <thread>

#include "platform/msgloop/MessageLoop.h"

using namespace platform::msgloop;

// Each iteration posts one message, takes it back and dispatches it to the window's handler on the
// same thread, so no thread switch enters the time.
static void PostAndDispatchOnOneThread(benchmark::State& state)
{
    std::int64_t handled = 0;
    Window window([&](const Message&) {
        ++handled;
        return std::intptr_t{0};
    });
    Message m;
    for (auto _ : state) {
        PostMessage(window.handle(), WM_USER + 1, 0, 0);
        PeekMessage(m);
        DispatchMessage(m);
    }
    benchmark::DoNotOptimize(handled);
}
BENCHMARK(PostAndDispatchOnOneThread);

static void RoundTripBetweenThreads(benchmark::State& state)
{
    constexpr std::uint32_t kPing = WM_USER + 1;
    // The window is made on the echo thread, whose loop serves it; the promise hands its handle
    // over before the first post.
    std::promise<WindowHandle> echoReady;
    std::thread echo([&] {
        Window window([](const Message& m) {
            // The sender's handle travels in wParam, which tells the echo where to answer.
            if (m.message == kPing)
                PostMessage(static_cast<WindowHandle>(m.wParam), kPing, 0, 0);
            return std::intptr_t{0};
        });
        echoReady.set_value(window.handle());
        RunMessageLoop();
    });
    WindowHandle echoWindow = echoReady.get_future().get();
    Window self([](const Message&) { return std::intptr_t{0}; });
    Message m;
    for (auto _ : state) {
        PostMessage(echoWindow, kPing, self.handle(), 0);
        // Waits for the answer, so one ping is in flight at a time; it is taken but not
        // dispatched.
        GetMessage(m);
    }
    // Ends the echo thread's loop, without which the join would wait forever.
    PostMessage(echoWindow, WM_QUIT, 0, 0);
    echo.join();
}
BENCHMARK(RoundTripBetweenThreads);
