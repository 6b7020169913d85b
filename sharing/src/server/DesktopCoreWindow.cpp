/*
 * Turns timer messages into screen updates for the viewers. SharedDesktop::Start creates the
 * window and sets its poll and cursor timers, and SharedDesktop::RequestUpdate posts a third kind
 * of tick when changes come in. Tick runs the sources, which gather their finds in the desktop's
 * tracker, then passes the tracker's content and any cursor change to the server and asks it to
 * send. While no viewer has a request outstanding, the changes stay in the tracker until one does.
 */
#include "DesktopCoreWindow.h"

#include <algorithm>

#include "glimra/capture/ScreenFrame.h"
#include "glimra/capture/SystemVersion.h"
#include "glimra/pixels/XResources.h"
#include "glimra/server/SharedDesktop.h"
#include "glimra/server/SharingServer.h"
#include "platform/msgloop/Message.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

namespace {

bool UseHooksForNewWindow()
{
    // A system that cannot hook switches the hooks off for every later
    // desktop too.
    if (GetSystemVersion().isOldNT4) UseHooksFlag() = false;
    return UseHooksFlag();
}

}  // namespace

// The members take the display from the parameter, since desktop_ is declared last and is not yet
// bound when they are built.
DesktopCoreWindow::DesktopCoreWindow(SharedDesktop& desktop)
    : HiddenWindow("DummyWindow1"),
      pointer(desktop.display_->Get()),
      keys(desktop.display_->Get()),
      foreground(desktop.display_->Get()),
      consoles(desktop.display_->Get()),
      cursor(desktop.display_->Get()),
      useHooks(UseHooksForNewWindow()),
      desktop_(desktop)
{
    Configure();
}

DesktopCoreWindow::~DesktopCoreWindow()
{
    platform::msgloop::KillTimer(Handle(), SharedDesktop::kCursorTimer);
    platform::msgloop::KillTimer(Handle(), SharedDesktop::kPollTimer);
}

void DesktopCoreWindow::Configure()
{
    const Rect& screen = desktop_.screenRect_;
    const int height = desktop_.frame_ != nullptr ? desktop_.frame_->Height() : 0;
    // At most 64 ticks cover the frame.
    stripeHeight = (height + 63) / 64;
    nextPollRow = screen.y1;
    changeNotify.SetClipRect(screen);
    foreground.SetClipRect(screen);
    consoles.SetClipRect(screen);
}

std::intptr_t DesktopCoreWindow::HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (message != platform::msgloop::WM_TIMER) return HiddenWindow::HandleMessage(message, wParam, lParam);
    Tick(wParam);
    return 0;
}

void DesktopCoreWindow::PollStripe()
{
    const Rect& screen = desktop_.screenRect_;
    if (stripeHeight <= 0) return;
    if (nextPollRow >= screen.y2) {
        nextPollRow = screen.y1;
        return;
    }
    // With 1080 rows from 0 a stripe is (1080 + 63) / 64 = 17 rows; the 64th starts at row 1071
    // and is cut to end at 1080. The tick after it only rewinds.
    Rect stripe(screen.x1, nextPollRow, screen.x2, std::min(nextPollRow + stripeHeight, screen.y2));
    nextPollRow += stripeHeight;
    desktop_.AddChanged(Region(stripe));
}

void DesktopCoreWindow::Tick(std::uintptr_t timer)
{
    // Cleared before the early return below: left set, it would keep RequestUpdate from posting
    // another tick.
    if (timer == SharedDesktop::kChangesTimer) desktop_.updateRequested_ = false;
    SharingServer* server = desktop_.server_;
    // Nothing is polled or moved while no viewer waits for an update.
    if (server == nullptr || !server->ClientsReadyForUpdate()) return;

    if (timer == SharedDesktop::kPollTimer) {
        while (consoles.Poll()) {
        }
        while (foreground.Poll()) {
        }
        PollStripe();
    } else if (timer == SharedDesktop::kChangesTimer) {
        while (foreground.Poll()) {
        }
    }

    bool cursorChanged = false;
    if (timer == SharedDesktop::kCursorTimer || timer == SharedDesktop::kChangesTimer) {
        const CursorState now = cursor.Query();
        CursorState& last = desktop_.lastCursor_;
        if (now.cursor != last.cursor || now.x != last.x || now.y != last.y || now.visible != last.visible) {
            // A new handle on a cursor that stays hidden is no new shape; hiding it or showing it
            // is.
            const bool shapeChanged = now.visible != last.visible || (now.visible && now.cursor != last.cursor);
            if (shapeChanged && desktop_.frame_ != nullptr)
                desktop_.frame_->SetCursorFromIcon(now.visible ? now.cursor : 0, *server);
            const Rect& screen = desktop_.screenRect_;
            // Frame coordinates: with the screen rectangle starting at x 1920, a pointer at 2000
            // is passed on as 80.
            server->SetCursorPos(now.x - screen.x1, now.y - screen.y1);
            last = now;
            cursorChanged = true;
        }
    }

    ChangeTracker& tracker = desktop_.tracker_;
    if (!tracker.IsEmpty()) {
        const Point toFrame(-desktop_.screenRect_.x1, -desktop_.screenRect_.y1);
        Region copied = tracker.Copied();
        Region changed = tracker.Changed();
        copied.Translate(toFrame);
        changed.Translate(toFrame);
        // The delta needs no translation, as both ends of a copy shift alike.
        if (!copied.IsEmpty()) server->AddCopied(copied, tracker.Delta());
        if (!changed.IsEmpty()) server->AddChanged(changed);
        tracker.Clear();
        server->TryUpdate();
    } else if (cursorChanged) {
        server->TryUpdate();
    }
}

}  // namespace glimra
