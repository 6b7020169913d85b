// The pointer and key injectors, seen as the events of a focused test window
// of an Xvfb of the test's own.

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "glimra/input/KeyInjector.h"
#include "glimra/input/PointerInjector.h"
#include "glimra/pixels/XResources.h"
#include "glimra/testing/XvfbServer.h"

namespace glimra {

namespace {

// A window over the whole screen holding the focus, and the events it gets.
class EventWindow {
public:
    explicit EventWindow(Display* display) : display_(display)
    {
        window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(DisplayWidth(display, 0)),
                                      unsigned(DisplayHeight(display, 0)), 0, 0, 0);
        XSelectInput(display, window_,
                     KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                         StructureNotifyMask);
        XMapWindow(display, window_);
        XEvent event;
        do XNextEvent(display, &event);
        while (event.type != MapNotify);
        XSetInputFocus(display, window_, RevertToParent, CurrentTime);
        XSync(display, False);
    }

    // The events that arrived since the last call, oldest first, written as
    // "press 1", "motion 10,20", "down a/S" (S: Shift was held) and so on.
    // The injector's requests have been handled once its connection synced,
    // and the window's events of them come before a marker sent after that.
    std::string Events(Display* injector)
    {
        XSync(injector, False);
        XEvent marker{};
        marker.xclient.type = ClientMessage;
        marker.xclient.window = window_;
        marker.xclient.format = 32;
        XSendEvent(display_, window_, False, 0, &marker);
        XSync(display_, False);
        std::string text;
        for (;;) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage) break;
            std::string one;
            switch (event.type) {
            case ButtonPress: one = "press " + std::to_string(event.xbutton.button); break;
            case ButtonRelease: one = "release " + std::to_string(event.xbutton.button); break;
            case MotionNotify: one = "motion " + std::to_string(event.xmotion.x) + "," + std::to_string(event.xmotion.y); break;
            case KeyPress:
            case KeyRelease: {
                const KeySym keysym = XkbKeycodeToKeysym(display_, KeyCode(event.xkey.keycode), 0, 0);
                const char* name = XKeysymToString(keysym);
                one = std::string(event.type == KeyPress ? "down " : "up ") + (name != nullptr ? name : "?") +
                      ((event.xkey.state & ShiftMask) != 0 ? "/S" : "");
                break;
            }
            default: continue;
            }
            text += (text.empty() ? "" : ", ") + one;
        }
        return text;
    }

private:
    Display* display_;
    Window window_;
};

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

#define START_INPUT_XVFB(server, injector)                                                         \
    if (!XvfbServer::Installed()) GTEST_FAIL() << "no Xvfb on this machine (scripts/setup installs it)";                     \
    XvfbServer server(320, 240, 24);                                                               \
    ASSERT_NE(server.Connection(), nullptr) << "Xvfb did not come up";                            \
    std::unique_ptr<Display, DisplayCloser> injector(XOpenDisplay(server.Name().c_str()));         \
    ASSERT_NE(injector, nullptr)

TEST(PointerInjector, EventsBecomeMotionButtonsAndWheelSteps)
{
    START_INPUT_XVFB(server, injector);
    EventWindow window(server.Connection());
    PointerInjector pointer(injector.get());

    struct Step {
        int32_t x, y;
        uint8_t mask;
        const char* expected;
    } const steps[] = {
        {10, 20, 0, "motion 10,20"},
        {10, 20, 0, ""},  // same place, same buttons
        {10, 20, 1, "press 1"},
        {10, 20, 0, "release 1"},
        {30, 20, 2, "motion 30,20, press 2"},
        {30, 20, 0, "release 2"},
        {30, 20, 4, "press 3"},
        {40, 25, 0, "motion 40,25, release 3"},
        {40, 25, 8, "press 4, release 4"},  // one wheel step up
        {40, 25, 0, ""},
        {40, 25, 16, "press 5, release 5"},  // and down
        {40, 25, 24, "press 4, release 4"},  // only the bit that became set
        {40, 25, 0, ""},
        {320, 25, 1, ""},  // x = width: outside the screen
        {50, 25, 1, "motion 50,25"},  // the button counted as pressed already
        {50, 25, 0, ""},
        {-1, 25, 0, ""},
        {60, 239, 0, "motion 60,239"},
    };
    for (const Step& step : steps) {
        pointer.Inject(step.x, step.y, step.mask);
        EXPECT_EQ(window.Events(injector.get()), step.expected) << step.x << "," << step.y << " mask " << int(step.mask);
    }
    EXPECT_EQ(pointer.LastX(), 60);
    EXPECT_EQ(pointer.LastY(), 239);
}

// XTest presses physical buttons, which the server's pointer mapping turns
// into the buttons windows see. With buttons 1 and 3 swapped the injector
// exchanges bits 0 and 2, so bit 0 presses the right physical button, which
// arrives as the left (first) button: the viewer's first button stays the
// sharer's first, whichever hand its pointer is set up for.
TEST(PointerInjector, WithSwappedButtonsTheFirstBitPressesTheRightButton)
{
    START_INPUT_XVFB(server, injector);
    EventWindow window(server.Connection());
    unsigned char map[256];
    const int buttons = XGetPointerMapping(server.Connection(), map, sizeof map);
    ASSERT_GE(buttons, 3);
    std::swap(map[0], map[2]);
    ASSERT_EQ(XSetPointerMapping(server.Connection(), map, buttons), MappingSuccess);
    XSync(server.Connection(), False);

    PointerInjector pointer(injector.get());
    pointer.Inject(10, 10, 1);
    EXPECT_EQ(pointer.LastMask(), 4);  // the exchanged mask is kept
    pointer.Inject(10, 10, 0);
    EXPECT_EQ(window.Events(injector.get()), "motion 10,10, press 1, release 1");
    pointer.Inject(10, 10, 4);
    EXPECT_EQ(pointer.LastMask(), 1);
    pointer.Inject(10, 10, 2);
    EXPECT_EQ(pointer.LastMask(), 2);
    EXPECT_EQ(window.Events(injector.get()), "press 3, release 3, press 2");
    pointer.Inject(10, 10, 0);
}

TEST(KeyInjector, CharactersGetTheirShiftStateAndNamedKeysGoAsTheyAre)
{
    START_INPUT_XVFB(server, injector);
    EventWindow window(server.Connection());
    KeyInjector keys(injector.get());

    struct Step {
        uint32_t keysym;
        bool down;
        const char* expected;
    } const steps[] = {
        {0x41, true, "down Shift_L, down a/S, up Shift_L/S"},  // A while Shift is up
        {0x41, false, "up a"},                                  // a release touches no modifier
        {0xffe1, true, "down Shift_L"},
        {0x61, true, "up Shift_L/S, down a, down Shift_L"},  // a while Shift is held
        {0x61, false, "up a/S"},
        {0x21, true, "down 1/S"},  // ! sits on the 1 key with Shift, held already
        {0x21, false, "up 1/S"},
        {0xffe1, false, "up Shift_L/S"},
        {0xffe4, true, "down Control_R"},
        {0xffe4, false, "up Control_R"},
        {0xff8d, true, "down KP_Enter"},
        {0xff8d, false, "up KP_Enter"},
        {0xffff, true, "down Delete"},
        {0xffff, false, "up Delete"},
        {0xff80, true, "down space"},  // KP_Space as space
        {0xff80, false, "up space"},
        {0xffbd, true, "down equal"},  // KP_Equal as =
        {0xffbd, false, "up equal"},
        {0x20ac, true, ""},  // the euro sign: neither Latin-1 nor a named key
        {0xff7f, true, ""},  // Num_Lock: not in the table
        {0x7f, true, ""},
    };
    for (const Step& step : steps) {
        keys.Inject(step.keysym, step.down);
        EXPECT_EQ(window.Events(injector.get()), step.expected) << std::hex << step.keysym << (step.down ? " down" : " up");
    }
}

}  // namespace

}  // namespace glimra
