// The table of sharable windows, read from an X server of the test's own.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <set>
#include <string>

#include "InterfaceDoubles.h"
#include "glimra/testing/XvfbServer.h"

namespace glimra {

namespace {

// A null title leaves the window without a name, and an unmapped window stays invisible; these are
// two of the cases the table must leave out.
Window MakeWindow(Display* display, const char* title, bool mapped)
{
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    if (title != nullptr) XStoreName(display, window, title);
    if (mapped) XMapWindow(display, window);
    return window;
}

TEST(SharableWindows, OnlyVisibleTitledWindowsUpTo128AndNeverTheProgramManager)
{
    if (!XvfbServer::Installed()) GTEST_FAIL() << "no Xvfb on this machine (scripts/setup installs it)";
    XvfbServer server(320, 240, 24);
    Display* display = server.Connection();
    ASSERT_NE(display, nullptr) << "Xvfb did not come up";
    const std::string longTitle(200, 't');
    MakeWindow(display, "Program Manager", true);
    MakeWindow(display, nullptr, true);
    MakeWindow(display, "Hidden", false);
    Window editor = MakeWindow(display, "Editor", true);
    MakeWindow(display, longTitle.c_str(), true);
    // Xlib queues requests; the sync makes the server carry them out before the table is read.
    XSync(display, False);

    TestCapture capture;
    ASSERT_TRUE(capture.RefreshSharableWindows());
    // Of the five windows, the program manager, the untitled one and the hidden one drop out.
    ASSERT_EQ(capture.GetSharableWindowsCount(), 2u);
    WindowInfo info;
    // Topmost first: the window made last.
    ASSERT_TRUE(capture.GetWindow(0, info));
    // The 200-character title comes back cut to its first 126 characters.
    EXPECT_EQ(std::string(info.title), longTitle.substr(0, 126));
    ASSERT_TRUE(capture.GetWindow(1, info));
    EXPECT_STREQ(info.title, "Editor");
    EXPECT_EQ(info.window, editor);
    // Valid indexes end at the count minus one, so index 2 of two windows is refused.
    EXPECT_FALSE(capture.GetWindow(2, info));

    // With the two from before, 132 windows now qualify, four more than the table takes.
    for (int i = 0; i < 130; ++i) MakeWindow(display, ("Window " + std::to_string(i)).c_str(), true);
    XSync(display, False);
    ASSERT_TRUE(capture.RefreshSharableWindows());
    EXPECT_EQ(capture.GetSharableWindowsCount(), 128u);
    std::set<std::string> titles;
    for (unsigned long i = 0; i < capture.GetSharableWindowsCount(); ++i) {
        ASSERT_TRUE(capture.GetWindow(i, info));
        titles.insert(info.title);
    }
    // The titles are all different, so 128 distinct ones show that no window is listed twice.
    EXPECT_EQ(titles.size(), 128u);
    EXPECT_FALSE(titles.contains("Program Manager"));
    EXPECT_FALSE(titles.contains("Hidden"));
}

TEST(SharableWindows, WithoutADisplayTheTableIsEmptyAndRefreshFails)
{
    // Points DISPLAY at a number where no server is expected; the final 1 replaces a value that is
    // already set.
    setenv("DISPLAY", ":999", 1);
    TestCapture capture;
    EXPECT_FALSE(capture.RefreshSharableWindows());
    EXPECT_EQ(capture.GetSharableWindowsCount(), 0u);
}

}  // namespace

}  // namespace glimra
