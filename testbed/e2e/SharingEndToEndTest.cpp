// Application sharing across the two users' displays, end to end: during
// their call the first user shares her desktop through her engine, whose
// capture runs on her display; the media double carries the sharing on the
// data stream to the second user's engine, whose viewer window opens on his
// display. The window there is compared with the first user's test window as
// a person would see it.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TwoUsersCase.h"

// Last: Xlib's macros clash with names of the headers above.
#include <X11/Xlib.h>

#include "glimra/e2e/ViewerWatch.h"

namespace {

using namespace std::chrono_literals;
using e2e::Pump;

constexpr std::uint32_t kRed = 0xff0000;
constexpr std::uint32_t kGreen = 0x00ff00;

// Application-sharing states of IApplicationSharing::Status.
constexpr std::int32_t SharingNotActive = 1;
constexpr std::int32_t SharingCapturing = 2;
constexpr std::int32_t SharingDisplaying = 4;

// The test window's place on the sharer's screen, away from the pointer in
// the middle.
constexpr int kX = 40, kY = 30, kWidth = 96, kHeight = 64;

using XConnection = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

XConnection Open(const std::string& name)
{
    return XConnection(XOpenDisplay(name.c_str()), &XCloseDisplay);
}

// A window that goes while it is read gives an X error: the comparison fails
// instead of Xlib ending the process.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

class TwoUsersSharing : public e2e::TwoUsersCase {
protected:
    std::size_t CountOf(int n, const std::string& name)
    {
        const auto& events = User(n).client->Events();
        return static_cast<std::size_t>(
            std::count_if(events.begin(), events.end(), [&](const auto& event) { return event.name == name; }));
    }
};

TEST_F(TwoUsersSharing, TheSecondUserViewsTheFirstUsersWindowUntilSheStops)
{
    XSetErrorHandler(&IgnoreXError);
    std::int32_t lines[2] = {};
    SetUpCall({}, lines);
    if (HasFatalFailure())
        return;

    const XConnection sharerX = Open(User(1).display), viewerX = Open(User(2).display);
    ASSERT_TRUE(sharerX && viewerX) << "displays " << User(1).display << " and " << User(2).display;
    const Window window = glimra::hosts::MapTestWindow(sharerX.get(), kX, kY, kWidth, kHeight, kRed);
    glimra::hosts::ViewerWatch watch(viewerX.get());
    // The engines with their call up and no sharing device.
    Pump(*site_, 500ms);
    const e2e::ProcessCounts notSharing[] = {e2e::CountsOf(User(1).engine), e2e::CountsOf(User(2).engine)};

    User(1).client->Sharing("Start");
    const auto started = User(1).client->WaitFor("OnGlimraStart");
    ASSERT_TRUE(started && started->Succeeded()) << (started ? started->Text() : "no OnGlimraStart");
    // Once her capture runs, her engine has the media server invite the
    // others; the second user accepts, as the client program does.
    ASSERT_TRUE(User(2).client->WaitFor("OnGlimraInvite")) << User(2).name << " was not invited";
    User(2).client->Sharing("Join");
    ASSERT_TRUE(watch.WaitForWindow()) << "no viewer window on " << User(2).name << "'s display";
    EXPECT_EQ(watch.WaitForBox(kX, kY, kWidth, kHeight, kRed), "");
    EXPECT_EQ(User(1).client->SharingStatus(), SharingCapturing);
    EXPECT_EQ(User(2).client->SharingStatus(), SharingDisplaying);
    // One invitation for one sharing.
    Pump(*site_, 200ms);
    EXPECT_EQ(CountOf(2, "OnGlimraInvite"), 1u);
    EXPECT_EQ(CountOf(1, "OnGlimraInvite"), 0u);

    // She invites again; the viewer, accepting again, keeps its picture.
    User(1).client->Sharing("Invite");
    ASSERT_TRUE(User(2).client->WaitFor("OnGlimraInvite")) << User(2).name << " was not invited again";
    User(2).client->Sharing("Join");
    Pump(*site_, 500ms);

    // A change of her window reaches the viewer.
    XSetWindowBackground(sharerX.get(), window, kGreen);
    XClearWindow(sharerX.get(), window);
    XSync(sharerX.get(), False);
    EXPECT_EQ(watch.WaitForBox(kX, kY, kWidth, kHeight, kGreen), "");

    // Her stop ends both sides: each user hears of it, the viewer window
    // goes, and each engine is back at its threads and descriptors of before
    // the sharing (the capture and the viewer with their display connections
    // gone).
    User(1).client->Sharing("Stop");
    for (int n : {1, 2})
        EXPECT_TRUE(User(n).client->WaitFor("OnGlimraStop")) << User(n).name << " saw no OnGlimraStop";
    EXPECT_TRUE(watch.WaitForWindowGone()) << "the viewer window stayed";
    for (int n : {1, 2}) {
        EXPECT_EQ(User(n).client->SharingStatus(), SharingNotActive) << User(n).name;
        const pid_t engine = User(n).engine;
        EXPECT_TRUE(e2e::Eventually([&] { return e2e::CountsOf(engine) == notSharing[n - 1]; }, e2e::WaitLimit()))
            << User(n).name << ": threads " << e2e::CountsOf(engine).threads << " (before "
            << notSharing[n - 1].threads << "), descriptors " << e2e::CountsOf(engine).descriptors << " (before "
            << notSharing[n - 1].descriptors << "); threads now: " << e2e::ThreadNames(engine);
    }
}

// A build without Qt has no Orvane client.
#ifdef ZARNO_ORVANE_USER
// Each user at the Orvane client on the user's own display: alice calls ada,
// ada's client accepts, and alice ticks the sharing row of her conference
// window. A viewer window showing her screen appears on ada's display (her
// test window read back there), and ada's sharing row names alice's screen.
TEST_F(TwoUsersSharing, TheSharingOfTheOrvaneClientsShowsOnTheOthersDisplayAndNamesTheScreen)
{
    XSetErrorHandler(&IgnoreXError);
    // Voice and video of both ways, so that each client's conference window
    // finds its graphs drawn at once and comes to the sharing.
    site_ = std::make_unique<e2e::Site>(folder_.path(), std::vector<std::string>{"--conferencing-args", "1",
                                                                                 "--voice-bytes 40 --video-bytes 600"});
    ASSERT_TRUE(site_->Ok()) << site_->Failure();
    const XConnection sharerX = Open(User(1).display), viewerX = Open(User(2).display);
    ASSERT_TRUE(sharerX && viewerX) << "displays " << User(1).display << " and " << User(2).display;
    glimra::hosts::ViewerWatch watch(viewerX.get());

    const auto output = [&](int n) { return OrvaneOutput(n); };
    const auto printed = [&](int n, const std::string& start) { return OrvanePrinted(n, start); };

    const auto viewer = StartOrvane(2, {"--view"});
    ASSERT_TRUE(e2e::Eventually([&] { return printed(2, "signed in") || printed(2, "failed:"); }, e2e::WaitLimit()) &&
                printed(2, "signed in"))
        << output(2);
    const auto sharer = StartOrvane(1, {"--call", User(2).id, "--share"});
    // Her test window, over her client's windows, once the call runs.
    ASSERT_TRUE(e2e::Eventually([&] { return printed(1, "conference started") || printed(1, "failed:"); }, e2e::WaitLimit()) &&
                printed(1, "conference started"))
        << output(1);
    glimra::hosts::MapTestWindow(sharerX.get(), kX, kY, kWidth, kHeight, kRed);

    EXPECT_TRUE(e2e::Eventually([&] { return printed(1, "sharing ").has_value(); }, e2e::WaitLimit())) << output(1);
    EXPECT_TRUE(printed(1, "sharing row: ").has_value()) << output(1);
    // His client's windows come and go on that display too: the viewer's is
    // the one named after the shared desktop.
    ASSERT_TRUE(watch.WaitForWindowTitled("User Sharing Desktop: "))
        << "no viewer window on " << User(2).name << "'s display:\n" << output(2);
    const auto lowered = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    EXPECT_NE(lowered(watch.Title()).find(User(1).name), std::string::npos) << watch.Title();
    EXPECT_EQ(watch.WaitForBox(kX, kY, kWidth, kHeight, kRed), "");
    EXPECT_TRUE(e2e::Eventually([&] { return printed(2, "sharing ").has_value(); }, e2e::WaitLimit())) << output(2);
    // The sharer's screen name (her full name, as her engine sends it) leads
    // the row.
    const auto row = printed(2, "sharing row: ");
    ASSERT_TRUE(row) << output(2);
    const std::string ending = "is sharing desktop and you can not have control.";
    ASSERT_GT(row->size(), ending.size()) << *row;
    EXPECT_EQ(row->substr(row->size() - ending.size()), ending) << *row;
    EXPECT_EQ(lowered(*row).rfind(User(1).name, 0), 0u) << *row;

    ::kill(sharer->Pid(), SIGUSR1);
    for (e2e::Child* child : {sharer.get(), viewer.get()})
        EXPECT_TRUE(e2e::Eventually([&] { return !child->Running(); }, e2e::WaitLimit()));
    for (int n : {1, 2})
        std::cout << User(n).name << "'s client:\n" << output(n);
}
#endif

}  // namespace
