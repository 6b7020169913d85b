// The table of sharable windows, read from an X server of the test's own.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "InterfaceDoubles.h"

namespace {

// An Xvfb server for one test, on a display number it picks itself.
class XvfbServer {
public:
    XvfbServer()
    {
        int fds[2];
        if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        char number[16] = {};
        if (pid_ > 0 && poll(&ready, 1, 10000) == 1 && read(fds[0], number, sizeof number - 1) > 0) {
            display_ = ":" + std::string(number, std::strcspn(number, "\n"));
            setenv("DISPLAY", display_.c_str(), 1);
        }
        close(fds[0]);
    }

    ~XvfbServer()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }

    bool Running() const { return !display_.empty(); }

    // A connection to the server; a server that has only just come up may
    // refuse the first attempts.
    Display* Connect() const
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (Display* display = XOpenDisplay(display_.c_str())) return display;
            usleep(20000);
        }
        return nullptr;
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

Window MakeWindow(Display* display, const char* title, bool mapped)
{
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    if (title != nullptr) XStoreName(display, window, title);
    if (mapped) XMapWindow(display, window);
    return window;
}

TEST(SharableWindows, OnlyVisibleTitledWindowsUpTo128AndNeverTheProgramManager)
{
    XvfbServer server;
    if (!server.Running()) GTEST_SKIP() << "no X server for the test";
    Display* display = server.Connect();
    ASSERT_NE(display, nullptr) << getenv("DISPLAY");
    const std::string longTitle(200, 't');
    MakeWindow(display, "Program Manager", true);
    MakeWindow(display, nullptr, true);
    MakeWindow(display, "Hidden", false);
    Window editor = MakeWindow(display, "Editor", true);
    MakeWindow(display, longTitle.c_str(), true);
    XSync(display, False);

    TestCapture capture;
    ASSERT_TRUE(capture.RefreshSharableWindows());
    ASSERT_EQ(capture.GetSharableWindowsCount(), 2u);
    WindowInfo info;
    // Topmost first: the window made last.
    ASSERT_TRUE(capture.GetWindow(0, info));
    EXPECT_EQ(std::string(info.title), longTitle.substr(0, 126));
    ASSERT_TRUE(capture.GetWindow(1, info));
    EXPECT_STREQ(info.title, "Editor");
    EXPECT_EQ(info.window, editor);
    EXPECT_FALSE(capture.GetWindow(2, info));

    for (int i = 0; i < 130; ++i) MakeWindow(display, ("Window " + std::to_string(i)).c_str(), true);
    XSync(display, False);
    ASSERT_TRUE(capture.RefreshSharableWindows());
    EXPECT_EQ(capture.GetSharableWindowsCount(), 128u);
    std::set<std::string> titles;
    for (unsigned long i = 0; i < capture.GetSharableWindowsCount(); ++i) {
        ASSERT_TRUE(capture.GetWindow(i, info));
        titles.insert(info.title);
    }
    EXPECT_EQ(titles.size(), 128u);
    EXPECT_FALSE(titles.contains("Program Manager"));
    EXPECT_FALSE(titles.contains("Hidden"));
    XCloseDisplay(display);
}

TEST(SharableWindows, WithoutADisplayTheTableIsEmptyAndRefreshFails)
{
    setenv("DISPLAY", ":999", 1);
    TestCapture capture;
    EXPECT_FALSE(capture.RefreshSharableWindows());
    EXPECT_EQ(capture.GetSharableWindowsCount(), 0u);
}

}  // namespace
