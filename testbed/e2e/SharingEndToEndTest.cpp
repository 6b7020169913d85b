// Application sharing across the two users' displays, end to end: during
// their call the first user shares her desktop through her engine, whose
// capture runs on her display; the media double carries the sharing on the
// data stream to the second user's engine, whose viewer window opens on his
// display. The window there is compared with the first user's test window as
// a person would see it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "TwoUsersCase.h"

// Last: Xlib's macros clash with names of the headers above.
#include <X11/Xlib.h>

#include "ViewerWatch.h"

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
        EXPECT_TRUE(e2e::Eventually([&] { return e2e::CountsOf(engine) == notSharing[n - 1]; }, 10s))
            << User(n).name << ": threads " << e2e::CountsOf(engine).threads << " (before "
            << notSharing[n - 1].threads << "), descriptors " << e2e::CountsOf(engine).descriptors << " (before "
            << notSharing[n - 1].descriptors << "); threads now: " << e2e::ThreadNames(engine);
    }
}

}  // namespace
