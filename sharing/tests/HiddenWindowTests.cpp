// Hidden windows, the display-settings window's messages and the hook
// registry when no hooks can be installed (no display).

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "glimra/capture/ChangeNotifyWindow.h"
#include "glimra/capture/CursorWatcher.h"
#include "glimra/capture/DisplaySettingsWindow.h"
#include "glimra/capture/HiddenWindow.h"
#include "glimra/capture/HookThread.h"
#include "glimra/capture/X11HookSource.h"
#include "glimra/capture/ChangeTracker.h"
#include "glimra/interface/GlimraException.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

namespace {

using platform::msgloop::Message;

// Hides the display from everything made while it lives.
class NoDisplay {
public:
    NoDisplay()
    {
        // Copied into a string, because the pointer from getenv may no longer hold after unsetenv.
        if (const char* display = std::getenv("DISPLAY")) saved_ = display;
        unsetenv("DISPLAY");
    }
    ~NoDisplay()
    {
        // A variable that was not set before stays unset.
        if (saved_) setenv("DISPLAY", saved_->c_str(), 1);
    }

private:
    std::optional<std::string> saved_;
};

// Posts a message to the window and dispatches everything queued; the result
// of the window's own message.
std::intptr_t Deliver(const HiddenWindow& window, std::uint32_t number, std::intptr_t lParam = 0)
{
    // The message goes through the thread's queue, so others waiting there are dispatched too;
    // only the answer to this window and number is kept. The result stays -1 if the message never
    // arrives, and an exception out of DispatchMessage leaves this function.
    EXPECT_TRUE(platform::msgloop::PostMessage(window.Handle(), number, 0, lParam));
    std::intptr_t result = -1;
    Message message;
    while (platform::msgloop::PeekMessage(message)) {
        const std::intptr_t r = platform::msgloop::DispatchMessage(message);
        if (message.window == window.Handle() && message.message == number) result = r;
    }
    return result;
}

class ThrowingWindow : public HiddenWindow {
public:
    ThrowingWindow() : HiddenWindow(nullptr) {}
    std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        // Recorded before the throws, so that 0x501 and 0x502 show up in the list as well.
        seen.push_back(message);
        if (message == 0x501) throw GlimraException(GlimraException::kLogicalError, 5);
        if (message == 0x502) throw std::runtime_error("not the library's");
        if (message == 0x503) return 42;
        return HiddenWindow::HandleMessage(message, wParam, lParam);
    }
    std::vector<std::uint32_t> seen;
};

TEST(HiddenWindow, MessagesReachHandleMessageAndTheLibrarysErrorAnswersTheHandle)
{
    ThrowingWindow window;
    EXPECT_EQ(window.Name(), nullptr);
    EXPECT_EQ(Deliver(window, 0x503), 42);
    // In Win32 a nonzero lParam of WM_TIMER is a callback address. Here 1 must not be called: the
    // message has to reach HandleMessage, as the list below requires, and the default answer is 0.
    EXPECT_EQ(Deliver(window, platform::msgloop::WM_TIMER, 1), 0);
    EXPECT_EQ(Deliver(window, 0x501), static_cast<std::intptr_t>(window.Handle()));
    // The window lives on after the library's error; other errors pass.
    EXPECT_THROW(Deliver(window, 0x502), std::runtime_error);
    EXPECT_EQ(Deliver(window, 0x503), 42);
    EXPECT_EQ(window.seen, (std::vector<std::uint32_t>{0x503, platform::msgloop::WM_TIMER, 0x501, 0x502, 0x503}));

    HiddenWindow named("DummyWindow7");
    EXPECT_STREQ(named.Name(), "DummyWindow7");
    EXPECT_EQ(SafeDefaultWindowProc(named.Handle(), platform::msgloop::WM_TIMER, 3, 0x1234), 0);
}

class KindRecorder : public DisplayChangeListener {
public:
    void DisplayChanged(int kind) override { kinds.push_back(kind); }
    std::vector<int> kinds;
};

TEST(DisplaySettingsWindow, ModeChangeGivesZeroThenTwoAndColourChangesOne)
{
    // Declared first, so it is destroyed last and the window lives wholly without a display.
    NoDisplay noDisplay;
    DisplaySettingsWindow window;
    EXPECT_STREQ(window.Name(), "DummyWindow8");
    Deliver(window, DisplaySettingsWindow::kDisplayChange);  // no listener: nothing to call
    KindRecorder listener;
    window.SetListener(&listener);
    Deliver(window, DisplaySettingsWindow::kDisplayChange);
    Deliver(window, DisplaySettingsWindow::kSysColorChange);
    Deliver(window, DisplaySettingsWindow::kPaletteChanged);
    Deliver(window, platform::msgloop::WM_USER);
    // The mode change alone gives two calls, 0 and then 2; the colour and palette messages give 1
    // each, and WM_USER gives none. The change sent before SetListener left no trace.
    EXPECT_EQ(listener.kinds, (std::vector<int>{0, 2, 1, 1}));
}

TEST(HookRegistry, WithoutADisplayNothingRegistersAndTheCursorStaysTheArrow)
{
    NoDisplay noDisplay;
    // With no display the count or handle to expect is 0, and the calls below must report failure
    // instead of throwing.
    EXPECT_EQ(X11HookSource::InstallHooks(platform::msgloop::CurrentThreadId(), 0), 0);

    ChangeNotifyWindow window;
    ChangeTracker target(true);
    EXPECT_FALSE(window.SetSink(target));
    EXPECT_EQ(HookThread::RunningId(), 0u);

    // The first cursor listener switches the cursor hook on even though the
    // hooks then fail; removing it switches the hook off again.
    char marker = 0;
    // The address of marker merely identifies the listener. It counts as added despite the false
    // result, so it has to be removed again.
    EXPECT_FALSE(HookThread::AddCursorListener(&marker));
    EXPECT_TRUE(X11HookSource::CursorChangeShapeHookEnabled());
    HookThread::RemoveCursorListener(&marker);
    EXPECT_FALSE(X11HookSource::CursorChangeShapeHookEnabled());

    // Unlike the bare listener above, a watcher that fails to register must leave the shape hook
    // off, even while it lives. Query then falls back to a visible arrow.
    CursorWatcher watcher(nullptr);
    EXPECT_FALSE(watcher.Registered());
    const CursorState state = watcher.Query();
    EXPECT_EQ(state.cursor, HookThread::kArrowCursor);
    EXPECT_TRUE(state.visible);
    EXPECT_FALSE(X11HookSource::CursorChangeShapeHookEnabled());
}

}  // namespace

}  // namespace glimra
