/*
 * Watches an X connection of its own for screen and colour map changes and reports them to a
 * listener. The message loop calls Drain when the connection is readable; Drain posts a window
 * message for each relevant event, and HandleMessage turns that into DisplayChanged calls. If no
 * display opens, no watch is set up.
 */
#include "glimra/capture/DisplaySettingsWindow.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <poll.h>

#include <utility>

#include "glimra/pixels/XErrorTrap.h"
#include "glimra/pixels/XResources.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

DisplaySettingsWindow::DisplaySettingsWindow() : HiddenWindow("DummyWindow8")
{
    display_ = OpenDisplay(nullptr);
    // Without a display there is nothing to report.
    if (display_ == nullptr) return;
    const Window root = DefaultRootWindow(display_);
    {
        XErrorTrap trap(display_);
        int errors = 0;
        if (XRRQueryExtension(display_, &randrEvents_, &errors)) {
            XRRSelectInput(display_, root, RRScreenChangeNotifyMask);
        } else {
            // Marks RandR as absent, so Drain skips its event test.
            randrEvents_ = -1;
        }
        XSelectInput(display_, root, ColormapChangeMask);
        // X errors arrive asynchronously; syncing brings them in while the trap still stands.
        trap.Sync();
    }
    watch_ = platform::msgloop::AddWatch(ConnectionNumber(display_), POLLIN, [this](std::uint32_t) { Drain(); });
    // The sync may already have read events into Xlib's queue, where the watch on the socket would
    // not notice them.
    Drain();
}

DisplaySettingsWindow::~DisplaySettingsWindow()
{
    // The watch goes first, as its callback uses the connection closed next.
    if (watch_ != 0) platform::msgloop::RemoveWatch(watch_);
    CloseDisplay(display_);
}

void DisplaySettingsWindow::Drain()
{
    XErrorTrap trap(display_);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        // RandR event numbers are offsets from a base that the server assigns.
        if (randrEvents_ >= 0 && event.type == randrEvents_ + RRScreenChangeNotify) {
            // Xlib caches the screen's size and needs this call to bring it up to date.
            XRRUpdateConfiguration(&event);
            platform::msgloop::PostMessage(Handle(), kDisplayChange, 0, 0);
        } else if (event.type == ColormapNotify) {
            platform::msgloop::PostMessage(Handle(), kPaletteChanged, 0, 0);
        }
    }
    // A connection whose server went away stays readable: the owner of the
    // desktop learns of the loss on a connection of its own.
    if (DisplayLost(display_) && watch_ != 0) platform::msgloop::RemoveWatch(std::exchange(watch_, 0));
}

std::intptr_t DisplaySettingsWindow::HandleMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (listener_ != nullptr) {
        if (message == kSysColorChange || message == kPaletteChanged) {
            listener_->DisplayChanged(1);
        } else if (message == kDisplayChange) {
            // A display change is reported twice, as 0 and then 2; colour and palette changes are
            // reported as 1.
            listener_->DisplayChanged(0);
            listener_->DisplayChanged(2);
        }
    }
    return HiddenWindow::HandleMessage(message, wParam, lParam);
}

}  // namespace glimra
