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
#include <random>
#include <set>
#include <string>

#include "InterfaceDoubles.h"

namespace glimra {

namespace {

// An Xvfb server for one test. Servers that start at the same moment can
// pick the same display on their own, so the test picks a random one and
// tries another when that one is taken.
class XvfbServer {
public:
    XvfbServer()
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 5 && display_ == nullptr; ++attempt) {
            const int number = std::uniform_int_distribution<int>(200, 30000)(random);
            if (Launch(number)) display_ = Connect(":" + std::to_string(number));
            if (display_ == nullptr) Terminate();
        }
    }

    ~XvfbServer()
    {
        if (display_ != nullptr) XCloseDisplay(display_);
        Terminate();
    }

    // The test's connection to the server, or none when no server came up.
    Display* Connection() const { return display_; }

private:
    // Starts the server and waits until it says it is ready.
    bool Launch(int number)
    {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string display = ":" + std::to_string(number), fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                  "320x240x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        char answer[16] = {};
        const bool up = pid_ > 0 && poll(&ready, 1, 10000) == 1 && read(fds[0], answer, sizeof answer - 1) > 0;
        close(fds[0]);
        if (up) setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
        return up;
    }

    static Display* Connect(const std::string& name)
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (Display* display = XOpenDisplay(name.c_str())) return display;
            usleep(20000);
        }
        return nullptr;
    }

    void Terminate()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    Display* display_ = nullptr;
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
    Display* display = server.Connection();
    if (display == nullptr) GTEST_SKIP() << "no X server for the test";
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
}

TEST(SharableWindows, WithoutADisplayTheTableIsEmptyAndRefreshFails)
{
    setenv("DISPLAY", ":999", 1);
    TestCapture capture;
    EXPECT_FALSE(capture.RefreshSharableWindows());
    EXPECT_EQ(capture.GetSharableWindowsCount(), 0u);
}

}  // namespace

}  // namespace glimra
