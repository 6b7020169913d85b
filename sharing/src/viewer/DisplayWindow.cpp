/*
 * Shows a shared desktop in an X11 window and sends the user's keys and pointer to the sharer.
 * WaitForData is the pump: it handles messages and X events, paints when neither is waiting, and
 * returns when connection data has come. Received rectangles are written into frame_, their
 * visible parts are gathered in pending_, and Paint copies them to the window and asks for the
 * next update. The cursor is drawn into frame_ itself, so it has to be taken out before the pixels
 * under it are changed or copied.
 */
#include "glimra/viewer/DisplayWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "../interface/ViewerWindow.h"
#include "glimra/interface/CriticalException.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/DibSectionFrame.h"
#include "glimra/pixels/PixelAccess.h"
#include "glimra/pixels/PixelFormatCheck.h"
#include "glimra/pixels/XErrorTrap.h"
#include "glimra/pixels/XResources.h"
#include "glimra/protocol/ClientMessageWriter.h"
#include "glimra/protocol/StreamCodes.h"
#include "glimra/protocol/StreamFormat.h"
#include "glimra/threads/ThreadMessages.h"

namespace glimra {

namespace {

namespace msgloop = platform::msgloop;

constexpr char kWindowTitle[] = "Velmora Application Sharing";
constexpr char kWindowClass[] = "GLM.DisplayWindowClass";

// Posted to the window's own message window when X events were handled inside
// the loop's wait, so that the wait returns and paints.
constexpr std::uint32_t kWakeMessage = msgloop::WM_USER + 1;

// Scroll steps of the arrows and of the track.
constexpr int kLineStep = 5;
constexpr int kPageStep = 50;

// The system menu of F8: its items, in this order, and their size.
constexpr const char* kMenuItems[] = {"Restore", "Minimize", "Maximize"};
// Must equal the number of entries in kMenuItems: the menu's height, its hit test and its drawing
// loop all rely on it.
constexpr int kMenuItemCount = 3;
constexpr int kMenuWidth = 100;
constexpr int kMenuItemHeight = 20;

// 8 bits per pixel, colour-mapped: what a true-colour sharer is asked for.
const PixelFormat kColourMapFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0);

// The state of an X button event holds the buttons as they were just before it, so OnButton has to
// add or remove the event's own button.
int MaskOfState(unsigned state)
{
    int mask = 0;
    if (state & Button1Mask) mask |= 1;
    if (state & Button2Mask) mask |= 2;
    if (state & Button3Mask) mask |= 4;
    return mask;
}

// Uses the same bits as MaskOfState, so that OnButton can combine the two. Any other button gives
// 0 and leaves the mask as it is.
int MaskOfButton(unsigned button)
{
    switch (button) {
    case Button1: return 1;
    case Button2: return 2;
    case Button3: return 4;
    default: return 0;
    }
}

// An empty rectangle would still pull its corners into the result, so EndRect tests for emptiness
// before it calls this.
Rect Bounds(const Rect& a, const Rect& b)
{
    return Rect(std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2));
}

}  // namespace

DisplayWindow::DisplayWindow(StreamTransport& transport) : ViewerConnection(transport)
{
    connection_ = std::make_unique<DisplayConnection>();
    display_ = connection_->Get();
    control_ = std::make_unique<msgloop::Window>([this](const msgloop::Message& message) -> std::intptr_t {
        if (message.message == kWakeMessage) wakePosted_ = false;
        return 0;
    });
    // The window comes first because the frame is built for it, and the watch comes last because
    // the events it handles use both.
    CreateWindow();
    ViewerWindow::Set(control_->handle());
    frame_ = std::make_unique<DibSectionFrame>(display_, window_);
    // Runs inside the loop's wait when the X connection has something to read. An exception is not
    // let through the message loop: the first one is kept, and WaitForData throws it again.
    watch_ = msgloop::AddWatch(ConnectionNumber(display_), POLLIN, [this](std::uint32_t) {
        try {
            ProcessXEvents();
        } catch (...) {
            if (!pendingError_) pendingError_ = std::current_exception();
        }
        // wakePosted_ keeps at most one wake message in the queue; the handler of control_ clears
        // it when the message arrives.
        if (!wakePosted_) wakePosted_ = msgloop::PostMessage(control_->handle(), kWakeMessage, 0, 0);
    });
}

DisplayWindow::~DisplayWindow()
{
    // Removed first, so that no X event is handled while the window is being taken apart. The
    // watch is already 0 if ProcessXEvents dropped it when the display was lost.
    if (watch_ != 0) msgloop::RemoveWatch(watch_);
    XErrorTrap trap(display_);
    CloseSystemMenu();
    frame_.reset();
    XUnmapWindow(display_, window_);
    // This destroys both scroll bars too, as they are subwindows of window_.
    XDestroyWindow(display_, window_);
    if (colormap_ != 0) XFreeColormap(display_, colormap_);
    if (frameCursor_ != 0) XFreeCursor(display_, frameCursor_);
    if (blankCursor_ != 0) XFreeCursor(display_, blankCursor_);
    trap.Sync();
}

platform::msgloop::WindowHandle DisplayWindow::Handle() const
{
    return control_->handle();
}

void DisplayWindow::CreateWindow()
{
    const int screen = DefaultScreen(display_);
    const ::Window root = RootWindow(display_, screen);
    Visual* visual = DefaultVisual(display_, screen);

    XSetWindowAttributes attributes{};
    unsigned long valueMask = CWEventMask | CWBackPixmap;
    attributes.background_pixmap = None;  // the window paints all of itself
    attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | LeaveWindowMask | FocusChangeMask;
    XErrorTrap trap(display_);
    // On a colour-mapped display the window has a colour map of its own, whose
    // entries the sharer's colour map sets.
    if (visual->c_class == PseudoColor) {
        // AllocAll makes all entries writable for this client, which XStoreColors in
        // RefreshWindowPalette needs.
        colormap_ = XCreateColormap(display_, root, visual, AllocAll);
        attributes.colormap = colormap_;
        valueMask |= CWColormap;
    }
    // The size of 10 by 10 is only a start, since X allows no empty window; SizeForFrame sets the
    // real one when the desktop size is known. The window stays hidden until ShowDisplay maps it.
    window_ = XCreateWindow(display_, root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput, CopyFromParent, valueMask,
                            &attributes);
    // XCreateWindow returns an id before the server has answered, so a failure can be seen only
    // after the Sync.
    if (!trap.Sync() || window_ == 0) throw CriticalException(kWindowCreateFailed, trap.ErrorCode());

    XStoreName(display_, window_, kWindowTitle);
    XClassHint hint{const_cast<char*>(kWindowClass), const_cast<char*>(kWindowClass)};
    XSetClassHint(display_, window_, &hint);
    Atom deleteAtom = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    deleteAtom_ = deleteAtom;
    // With this protocol set, the window manager's close button sends a ClientMessage, which
    // HandleXEvent turns into CloseDisplay, instead of cutting the X connection.
    XSetWMProtocols(display_, window_, &deleteAtom, 1);

    for (unsigned long* bar : {&hbar_, &vbar_}) {
        *bar = XCreateSimpleWindow(display_, window_, 0, 0, 1, 1, 0, BlackPixel(display_, screen),
                                   WhitePixel(display_, screen));
        // Each bar selects its own events, so they reach HandleXEvent with the bar as the target
        // and positions counted from the bar's corner. Motion is needed only for dragging the
        // thumb, hence only with button 1 held.
        XSelectInput(display_, *bar, ExposureMask | ButtonPressMask | ButtonReleaseMask | Button1MotionMask);
    }

    frameCursor_ = XCreateFontCursor(display_, XC_X_cursor);
    Pixmap empty = XCreatePixmap(display_, window_, 1, 1, 1);
    XColor black{};
    blankCursor_ = XCreatePixmapCursor(display_, empty, empty, &black, &black, 0, 0);
    XFreePixmap(display_, empty);
    XDefineCursor(display_, window_, frameCursor_);

    // A change of the screen's settings may change the window's format.
    int errorBase = 0;
    // A base of -1 marks a server without RandR, and HandleXEvent then compares no event with it.
    if (XRRQueryExtension(display_, &randrEventBase_, &errorBase)) XRRSelectInput(display_, root, RRScreenChangeNotifyMask);
    else randrEventBase_ = -1;

    windowFormat_ = PixelFormat::FromDevice(display_, window_);
    if (!trap.Sync()) throw CriticalException(kWindowCreateFailed, trap.ErrorCode());
}

// ---------------------------------------------------------------------------
// The message pump

bool DisplayWindow::WaitForData()
{
    // Messages come first, then X events, then painting, and the loop sleeps when none of them has
    // work. Because a paint waits until no message is left, several changes of the picture can be
    // shown by one paint. The only normal return is for connection data; a quit, a lost display
    // and a failed paint leave as exceptions.
    for (;;) {
        msgloop::Message message;
        bool got = msgloop::PeekMessage(message);
        if (!got) {
            // Events that Xlib has already read into its own queue no longer make the connection
            // readable, so the watch would not report them. They have to be handled before the
            // loop sleeps.
            ProcessXEvents();
            // Handling an X event may itself post a message, such as the quit of CloseDisplay, so
            // the queue is looked at again before painting or sleeping.
            got = msgloop::PeekMessage(message);
        }
        // The exchange empties pendingError_ before the throw, so that one error is thrown once.
        if (pendingError_) std::rethrow_exception(std::exchange(pendingError_, nullptr));
        if (!got && PaintPending()) {
            Paint();
            continue;
        }
        // The watch callback can run during this wait and store an error, which is why
        // pendingError_ is tested again right after it.
        if (!got) msgloop::GetMessage(message);
        if (pendingError_) std::rethrow_exception(std::exchange(pendingError_, nullptr));
        if (message.message == msgloop::WM_QUIT) throw GlimraException(kQuitCategory, static_cast<int>(message.wParam));
        if (message.window == 0 && message.message == WM_CONNECTION_DATA) return true;
        msgloop::DispatchMessage(message);
    }
}

void DisplayWindow::ProcessXEvents()
{
    // When no event is queued, XPending also sends the requests still held in Xlib's buffer, so
    // drawing done earlier reaches the server here.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        HandleXEvent(event);
    }
    // The server went away with the window: the viewer ends with an error (a
    // lost connection stays readable, so the watch goes first).
    if (DisplayLost(display_)) {
        if (watch_ != 0) msgloop::RemoveWatch(std::exchange(watch_, 0));
        throw DisplayLostError();
    }
}

void DisplayWindow::HandleXEvent(XEvent& event)
{
    const ::Window target = event.xany.window;
    switch (event.type) {
    case Expose:
        if (target == window_) {
            const XExposeEvent& e = event.xexpose;
            Invalidate(Rect(e.x, e.y, e.x + e.width, e.y + e.height));
        } else if (target == hbar_ || target == vbar_) {
            // count is the number of Expose events that still follow for this window. A bar is
            // drawn whole, so only the last of them is answered; the menu does the same.
            if (event.xexpose.count == 0) DrawBar(target == vbar_);
        } else if (target == menu_) {
            if (event.xexpose.count == 0) DrawSystemMenu();
        }
        break;
    case ConfigureNotify:
        if (target == window_) {
            const XConfigureEvent& e = event.xconfigure;
            OnConfigure(e.x, e.y, e.width, e.height);
        }
        break;
    case MapNotify:
        if (target == window_) {
            mapped_ = true;
            // XSetInputFocus fails for a window that is not viewable, so the focus asked for by
            // ShowDisplay is set only now. The trap covers a window that was hidden again in the
            // meantime.
            if (focusOnMap_) {
                focusOnMap_ = false;
                XErrorTrap trap(display_);
                XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
                trap.Sync();
            }
        }
        break;
    case UnmapNotify:
        // While mapped_ is false nothing is painted and FramebufferUpdateEnd asks for nothing, so
        // updates pause until the window is shown and painted again.
        if (target == window_) mapped_ = false;
        break;
    case FocusIn:
        // NotifyPointer reports where the pointer is while the focus follows it, not a focus given
        // to this window, so it is not counted.
        if (target == window_ && event.xfocus.detail != NotifyPointer) hasFocus_ = true;
        break;
    case FocusOut:
        // NotifyInferior means that the focus went to a subwindow, so the viewer still has it and
        // held keys stay down.
        if (target == window_ && event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior)
            OnFocus(false);
        break;
    case KeyPress:
    case KeyRelease: OnKey(event, event.type == KeyPress); break;
    case ButtonPress:
    case ButtonRelease:
        if (target == menu_) {
            // A press outside closes the menu; a release inside chooses the
            // item under the pointer, so that the click ends in the menu.
            const XButtonEvent& e = event.xbutton;
            const bool inside = e.x >= 0 && e.x < kMenuWidth && e.y >= 0 && e.y < kMenuItemCount * kMenuItemHeight;
            if (event.type == ButtonRelease && inside) {
                // The menu goes first, so that the pointer grab has ended before the command moves
                // or hides the window.
                CloseSystemMenu();
                // y lies between 0 and 59 here, so the item is 0, 1 or 2; a release at y 45 gives
                // 2, Maximize.
                SystemCommand(e.y / kMenuItemHeight);
            } else if (event.type == ButtonPress && !inside) {
                CloseSystemMenu();
            }
        } else if (menu_ != 0) {
            // While the menu is open the pointer is grabbed for it: a press
            // anywhere else closes it and goes no further.
            if (event.type == ButtonPress) CloseSystemMenu();
        } else if (target == hbar_ || target == vbar_) {
            const bool vertical = target == vbar_;
            OnBarButton(vertical, vertical ? event.xbutton.y : event.xbutton.x, event.type == ButtonPress);
        } else if (target == window_) {
            OnButton(event, event.type == ButtonPress);
        }
        break;
    case MotionNotify:
        if (target == window_) {
            OnMotion(event.xmotion.x, event.xmotion.y, event.xmotion.state);
        } else if ((target == hbar_ && trackingBar_ == 0) || (target == vbar_ && trackingBar_ == 1)) {
            const bool vertical = trackingBar_ == 1;
            const int position = vertical ? event.xmotion.y : event.xmotion.x;
            const BarLayout layout = LayOutBar(vertical);
            // The reverse of the thumb position in LayOutBar: with a track of 200 and a frame of
            // 1000, a thumb 40 past the first arrow gives offset 200. The product is formed in 64
            // bits so that it cannot overflow, and SetViewportOffset limits the result when the
            // drag goes past an end.
            Scroll(vertical, kThumbTrack,
                   static_cast<int>(int64_t{position - trackingGrab_ - kScrollBarSize} * layout.frame / layout.track));
        }
        break;
    case LeaveNotify:
        if (target == window_ && event.xcrossing.detail != NotifyInferior) CursorOutsideFrame();
        break;
    case MappingNotify:
        // Keys are looked up in the keyboard mapping as it is now.
        XRefreshKeyboardMapping(&event.xmapping);
        break;
    case ClientMessage:
        // The first data word of such a message names the protocol, so other protocol messages are
        // passed over.
        if (target == window_ && static_cast<unsigned long>(event.xclient.data.l[0]) == deleteAtom_) CloseDisplay();
        break;
    default:
        // Extension events are numbered from a base known only at run time, so this one cannot
        // have a case label.
        if (randrEventBase_ >= 0 && event.type == randrEventBase_ + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            windowFormat_ = PixelFormat::FromDevice(display_, window_);
            // This also sets formatChange_, so the next RequestNewUpdate sends a pixel format
            // again and asks for the whole picture.
            CalculateFullColourFormat();
        }
        break;
    }
}

// ---------------------------------------------------------------------------
// Geometry, scroll bars and sizing

int DisplayWindow::FrameWidth() const
{
    // The frame is made after the window, so until then the size counts as 0.
    return frame_ ? frame_->Width() : 0;
}

int DisplayWindow::FrameHeight() const
{
    return frame_ ? frame_->Height() : 0;
}

// A frame smaller than the client area is centred, a larger one is shifted by the scroll offset. A
// frame 800 wide in a client 1000 wide puts desktop 0 at client 100; a frame 1200 wide with
// scroll_.x at 50 puts desktop 60 at client 10.
int DisplayWindow::DesktopToClient(int value, bool vertical) const
{
    const int frame = vertical ? FrameHeight() : FrameWidth();
    const int client = vertical ? clientHeight_ : clientWidth_;
    if (frame < client) return value + (client - frame) / 2;
    if (frame > client) return value - (vertical ? scroll_.y : scroll_.x);
    return value;
}

// Undoes DesktopToClient exactly, since both use the same rounded half. The result can lie outside
// the frame: with the frame of 800 in 1000, client 20 gives -80. Callers that need a real pixel
// have to test the range, as PointerInput does.
int DisplayWindow::ClientToDesktop(int value, bool vertical) const
{
    const int frame = vertical ? FrameHeight() : FrameWidth();
    const int client = vertical ? clientHeight_ : clientWidth_;
    if (frame < client) return value - (client - frame) / 2;
    if (frame > client) return value + (vertical ? scroll_.y : scroll_.x);
    return value;
}

void DisplayWindow::OnConfigure(int x, int y, int width, int height)
{
    // There may be no window manager to keep the window within its largest
    // size, so a larger size is undone here.
    if (!maximised_ && FrameWidth() > 0 && FrameHeight() > 0) {
        const int maxWidth = FrameWidth() + (vbarShown_ ? kScrollBarSize : 0);
        const int maxHeight = FrameHeight() + (hbarShown_ ? kScrollBarSize : 0);
        if (width > maxWidth || height > maxHeight) {
            width = std::min(width, maxWidth);
            height = std::min(height, maxHeight);
            // The smaller size passes the test above when its own ConfigureNotify arrives, so the
            // correction does not repeat itself.
            XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        }
    }
    // The picture's origin is compared before and after the change. If centring or scrolling moved
    // it, all pixels in the window are out of place and everything is painted; otherwise the
    // Expose events for newly uncovered parts are enough.
    const Point origin(DesktopToClient(0, false), DesktopToClient(0, true));
    windowRect_ = Rect(x, y, x + width, y + height);
    CalculateScrollBars();
    if (origin != Point(DesktopToClient(0, false), DesktopToClient(0, true))) InvalidateAll();
}

bool DisplayWindow::CalculateScrollBars()
{
    const int frameWidth = FrameWidth();
    const int frameHeight = FrameHeight();
    const int windowWidth = windowRect_.Width();
    const int windowHeight = windowRect_.Height();
    bool horizontal = false;
    bool vertical = false;
    int neededWidth = frameWidth;
    int neededHeight = frameHeight;
    // A bar takes room from the other direction, so adding one can make the other necessary, and
    // the loop runs until nothing changes. For a frame of 800 by 600 in a window of 800 by 500,
    // the first pass adds the vertical bar, the needed width then exceeds 800, and the second pass
    // adds the horizontal one. A bar is added at most once, so the loop ends.
    for (bool changed = true; changed;) {
        changed = false;
        if (!horizontal && windowWidth < neededWidth) {
            neededHeight += kScrollBarSize;
            horizontal = changed = true;
        }
        if (!vertical && windowHeight < neededHeight) {
            neededWidth += kScrollBarSize;
            vertical = changed = true;
        }
    }
    const bool differs = horizontal != hbarShown_ || vertical != vbarShown_;
    hbarShown_ = horizontal;
    vbarShown_ = vertical;
    clientWidth_ = std::max(0, windowWidth - (vertical ? kScrollBarSize : 0));
    clientHeight_ = std::max(0, windowHeight - (horizontal ? kScrollBarSize : 0));
    // The offset is limited again because the client area or the frame may have changed size.
    // Without a bar it has to be 0, as the user would have no means to scroll back.
    scroll_.x = horizontal ? std::max(0, std::min(scroll_.x, frameWidth - clientWidth_)) : 0;
    scroll_.y = vertical ? std::max(0, std::min(scroll_.y, frameHeight - clientHeight_)) : 0;

    if (horizontal) {
        // X refuses a window with a side of 0, so the length is at least 1 even when the client
        // area has no width left.
        XMoveResizeWindow(display_, hbar_, 0, clientHeight_, static_cast<unsigned>(std::max(1, clientWidth_)),
                          kScrollBarSize);
        XMapWindow(display_, hbar_);
        DrawBar(false);
    } else {
        XUnmapWindow(display_, hbar_);
    }
    if (vertical) {
        XMoveResizeWindow(display_, vbar_, clientWidth_, 0, kScrollBarSize,
                          static_cast<unsigned>(std::max(1, clientHeight_)));
        XMapWindow(display_, vbar_);
        DrawBar(true);
    } else {
        XUnmapWindow(display_, vbar_);
    }
    // The largest window size includes the bars, so the hints have to follow when a bar comes or
    // goes.
    if (differs) ApplySizeHints();
    return differs;
}

void DisplayWindow::ApplySizeHints()
{
    // Without a picture there is no useful limit, and a largest size of 0 would make no sense to a
    // window manager.
    if (FrameWidth() <= 0 || FrameHeight() <= 0) return;
    XSizeHints hints{};
    hints.flags = PMaxSize;
    hints.max_width = FrameWidth() + (vbarShown_ ? kScrollBarSize : 0);
    hints.max_height = FrameHeight() + (hbarShown_ ? kScrollBarSize : 0);
    XSetWMNormalHints(display_, window_, &hints);
}

bool DisplayWindow::SetViewportOffset(int x, int y)
{
    // Keeps a request between 0 and the hidden part of the frame. A request of 900 with a frame of
    // 1200 and a client of 1000 gives 200; a frame smaller than the client gives 0, since it is
    // centred.
    auto clamp = [](int request, int frame, int client) {
        const int most = frame - client;
        if (request < 0 || most < 0) return 0;
        return std::min(request, most);
    };
    const Point offset(clamp(x, FrameWidth(), clientWidth_), clamp(y, FrameHeight(), clientHeight_));
    // An unchanged offset costs no repaint, for example when an arrow is pressed at the end of the
    // track.
    if (offset == scroll_) return false;
    scroll_ = offset;
    InvalidateAll();
    if (hbarShown_) DrawBar(false);
    if (vbarShown_) DrawBar(true);
    return true;
}

void DisplayWindow::ApplyScrollOffset()
{
    // Passes the present offset through the limits again, in case the sizes have changed since it
    // was set.
    SetViewportOffset(scroll_.x, scroll_.y);
}

void DisplayWindow::Scroll(bool vertical, ScrollCode code, int thumb)
{
    // The value may fall below 0 or pass the end in the steps below; SetViewportOffset brings it
    // back into range.
    int value = vertical ? scroll_.y : scroll_.x;
    switch (code) {
    case kLineUp: value -= kLineStep; break;
    case kLineDown: value += kLineStep; break;
    case kPageUp: value -= kPageStep; break;
    case kPageDown: value += kPageStep; break;
    case kThumbTrack: value = thumb; break;
    case kNone: break;
    }
    if (vertical)
        SetViewportOffset(scroll_.x, value);
    else
        SetViewportOffset(value, scroll_.y);
}

DisplayWindow::BarLayout DisplayWindow::LayOutBar(bool vertical) const
{
    // Arrows of one bar side at both ends; between them the track, where the
    // thumb stands for the visible part of the frame.
    BarLayout layout;
    layout.length = vertical ? clientHeight_ : clientWidth_;
    layout.frame = vertical ? FrameHeight() : FrameWidth();
    // At least 1 even for a bar too short for its arrows, because HandleXEvent divides by the
    // track.
    layout.track = std::max(1, layout.length - 2 * kScrollBarSize);
    if (layout.frame <= 0) return layout;
    const int offset = vertical ? scroll_.y : scroll_.x;
    // With a track of 200, a frame of 1000 and an offset of 250, the thumb starts 50 pixels past
    // the first arrow.
    layout.thumbStart = kScrollBarSize + static_cast<int>(int64_t{layout.track} * offset / layout.frame);
    // The thumb takes the same share of the track as the client area has of the frame, but at
    // least 4 pixels, so that it can still be seen and grabbed when the frame is very large.
    layout.thumbLength =
        std::max(4, static_cast<int>(int64_t{layout.track} * std::min(layout.length, layout.frame) / layout.frame));
    return layout;
}

void DisplayWindow::DrawBar(bool vertical)
{
    const unsigned long bar = vertical ? vbar_ : hbar_;
    const BarLayout layout = LayOutBar(vertical);
    const int length = layout.length;
    // No layout can be drawn without a length and a frame; the bar is drawn again when
    // CalculateScrollBars next shows it.
    if (length <= 0 || layout.frame <= 0) return;
    const int screen = DefaultScreen(display_);
    GraphicsContext gc(display_, bar);
    XSetForeground(display_, gc.Get(), WhitePixel(display_, screen));
    if (vertical)
        XFillRectangle(display_, bar, gc.Get(), 0, 0, kScrollBarSize, static_cast<unsigned>(length));
    else
        XFillRectangle(display_, bar, gc.Get(), 0, 0, static_cast<unsigned>(length), kScrollBarSize);
    // The arrows at both ends, and the thumb showing the visible part.
    XSetForeground(display_, gc.Get(), BlackPixel(display_, screen));
    const int thumbStart = layout.thumbStart;
    const int thumbLength = layout.thumbLength;
    const int end = length - kScrollBarSize;
    if (vertical) {
        XDrawRectangle(display_, bar, gc.Get(), 0, 0, kScrollBarSize - 1, kScrollBarSize - 1);
        XDrawRectangle(display_, bar, gc.Get(), 0, end, kScrollBarSize - 1, kScrollBarSize - 1);
        XFillRectangle(display_, bar, gc.Get(), 2, thumbStart, kScrollBarSize - 4, static_cast<unsigned>(thumbLength));
    } else {
        XDrawRectangle(display_, bar, gc.Get(), 0, 0, kScrollBarSize - 1, kScrollBarSize - 1);
        XDrawRectangle(display_, bar, gc.Get(), end, 0, kScrollBarSize - 1, kScrollBarSize - 1);
        XFillRectangle(display_, bar, gc.Get(), thumbStart, 2, static_cast<unsigned>(thumbLength), kScrollBarSize - 4);
    }
}

void DisplayWindow::OnBarButton(bool vertical, int position, bool down)
{
    // The release ends a drag wherever the pointer is by then, so later motion no longer scrolls.
    if (!down) {
        trackingBar_ = -1;
        return;
    }
    const BarLayout layout = LayOutBar(vertical);
    if (layout.frame <= 0) return;
    const int length = layout.length;
    const int thumbStart = layout.thumbStart;
    const int thumbLength = layout.thumbLength;
    if (position < kScrollBarSize) {
        Scroll(vertical, kLineUp);
    } else if (position >= length - kScrollBarSize) {
        Scroll(vertical, kLineDown);
    } else if (position < thumbStart) {
        Scroll(vertical, kPageUp);
    } else if (position >= thumbStart + thumbLength) {
        Scroll(vertical, kPageDown);
    } else {
        trackingBar_ = vertical ? 1 : 0;
        // Remembers where on the thumb the press was. HandleXEvent subtracts this distance, so the
        // thumb does not jump to the pointer when the drag begins.
        trackingGrab_ = position - thumbStart;
    }
}

void DisplayWindow::SizeForFrame()
{
    // A maximised window keeps its size whatever the size of the desktop, so only its content has
    // to be painted again.
    if (maximised_) {
        InvalidateAll();
        return;
    }
    // The work area is the whole root window.
    const int screen = DefaultScreen(display_);
    const int areaWidth = DisplayWidth(display_, screen);
    const int areaHeight = DisplayHeight(display_, screen);
    const int width = std::max(1, std::min(FrameWidth(), areaWidth));
    const int height = std::max(1, std::min(FrameHeight(), areaHeight));
    const int x = (areaWidth - width) / 2;
    const int y = (areaHeight - height) / 2;
    XMoveResizeWindow(display_, window_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Set at once instead of waiting for the ConfigureNotify, because SetDesktopSize calculates
    // the scroll bars from windowRect_ right after this call.
    windowRect_ = Rect(x, y, x + width, y + height);
}

// ---------------------------------------------------------------------------
// Painting

void DisplayWindow::Invalidate(const Rect& clientRect)
{
    // Clipped so that pending_ does not gather parts that lie outside the client area, for which
    // WaitForData would start a paint with nothing to show.
    const Rect r = clientRect.Intersect(Rect(0, 0, clientWidth_, clientHeight_));
    if (!r.IsEmpty()) pending_.AssignUnion(Region(r));
}

void DisplayWindow::InvalidateAll()
{
    Invalidate(Rect(0, 0, clientWidth_, clientHeight_));
}

bool DisplayWindow::InvalidateFrameRect(const Rect& frameRect)
{
    const Rect client(DesktopToClient(frameRect.x1, false), DesktopToClient(frameRect.y1, true),
                      DesktopToClient(frameRect.x2, false), DesktopToClient(frameRect.y2, true));
    // A change that is scrolled out of view adds nothing to pending_. If a whole update is out of
    // view, FramebufferUpdateEnd finds pending_ empty and asks for the next one itself, as no
    // paint will.
    if (client.Intersect(Rect(0, 0, clientWidth_, clientHeight_)).IsEmpty()) return false;
    Invalidate(client);
    return true;
}

bool DisplayWindow::PaintPending() const
{
    return mapped_ && !pending_.IsEmpty();
}

void DisplayWindow::Paint()
{
    // The bounding rectangle of all gathered parts is painted in one go. It is clipped again
    // because the client area may have shrunk since the parts were added.
    const Rect area = pending_.GetBoundingRect().Intersect(Rect(0, 0, clientWidth_, clientHeight_));
    // Cleared even when the clipped area is empty; otherwise PaintPending would stay true and
    // WaitForData would paint without end.
    pending_.Clear();
    if (!area.IsEmpty()) {
        XErrorTrap trap(display_);
        GraphicsContext gc(display_, window_);
        const Rect picture(DesktopToClient(0, false), DesktopToClient(0, true), DesktopToClient(FrameWidth(), false),
                           DesktopToClient(FrameHeight(), true));
        PixelImage* image = frame_->Image();
        const Rect inside = image != nullptr ? area.Intersect(picture) : Rect();
        // Black round a picture smaller than the window (and everywhere
        // while there is no picture).
        XSetForeground(display_, gc.Get(), BlackPixel(display_, DefaultScreen(display_)));
        // The strips lie left, above, right and below. For a client of 1000 by 700 and a picture
        // from 100,50 to 900,650, the left strip is 100 wide over the full height and the upper
        // one 800 by 50. Where the picture reaches past the client area the strip is empty and is
        // skipped.
        const Rect strips[] = {
            Rect(0, 0, picture.x1, clientHeight_), Rect(picture.x1, 0, picture.x2, picture.y1),
            Rect(picture.x2, 0, clientWidth_, clientHeight_), Rect(picture.x1, picture.y2, picture.x2, clientHeight_)};
        if (inside.IsEmpty()) {
            XFillRectangle(display_, window_, gc.Get(), area.x1, area.y1, static_cast<unsigned>(area.Width()),
                           static_cast<unsigned>(area.Height()));
        } else {
            for (const Rect& strip : strips) {
                const Rect r = strip.Intersect(area);
                if (!r.IsEmpty())
                    XFillRectangle(display_, window_, gc.Get(), r.x1, r.y1, static_cast<unsigned>(r.Width()),
                                   static_cast<unsigned>(r.Height()));
            }
        }
        if (!inside.IsEmpty()) {
            // The colour table is refreshed here and not for each colour map message, so several
            // messages before a paint cost one refresh.
            if (paletteChanged_) {
                paletteChanged_ = false;
                frame_->RefreshColourTable();
            }
            const int fx = ClientToDesktop(inside.x1, false);
            const int fy = ClientToDesktop(inside.y1, true);
            const PixelFormat& format = frame_->GetPixelFormat();
            const int windowDepth = DefaultDepth(display_, DefaultScreen(display_));
            // With the same pixel layout the image can go to the server as it is. The depth is
            // compared as well, because XPutImage fails when the image and the window differ in
            // depth.
            if (format == windowFormat_ && image->Get()->depth == windowDepth) {
                XPutImage(display_, window_, gc.Get(), image->Get(), fx, fy, inside.x1, inside.y1,
                          static_cast<unsigned>(inside.Width()), static_cast<unsigned>(inside.Height()));
            } else {
                // Through the colour table for a colour-mapped frame, by
                // colour otherwise.
                PixelImage out(display_, windowFormat_, inside.Width(), inside.Height(), false);
                const int inBytes = format.bpp / 8;
                const int outBytes = windowFormat_.bpp / 8;
                const auto& table = frame_->ColourTable();
                for (int y = 0; y < inside.Height(); ++y) {
                    const uint8_t* from = frame_->PixelAt(fx, fy + y);
                    uint8_t* to = out.Data() + static_cast<size_t>(y) * static_cast<size_t>(out.Pitch());
                    for (int x = 0; x < inside.Width(); ++x) {
                        const uint32_t pixel = LoadPixel(from + x * inBytes, inBytes, format.bigEndian);
                        uint32_t value = 0;
                        if (!format.trueColour) {
                            // The mask keeps the index between 0 and 255, whatever the pixel
                            // holds.
                            value = table[pixel & 0xff];
                        } else {
                            // The way over separate red, green and blue values allows the two
                            // formats to differ in channel widths, positions and byte order.
                            const Rgb16 colour = ColourOfPixel(format, pixel, nullptr);
                            value = windowFormat_.PixelFromRGB(colour.red, colour.green, colour.blue);
                        }
                        StorePixel(to + x * outBytes, outBytes, windowFormat_.bigEndian, value);
                    }
                }
                XPutImage(display_, window_, gc.Get(), out.Get(), 0, 0, inside.x1, inside.y1,
                          static_cast<unsigned>(inside.Width()), static_cast<unsigned>(inside.Height()));
            }
        }
        if (!trap.Sync()) throw CriticalException(kPaintFailed, trap.ErrorCode());
    }
    // Asking after the paint ties the sharer's pace to the speed of the window. The call is made
    // even if the area was empty, because FramebufferUpdateEnd left the request to this paint.
    RequestNewUpdate();
}

void DisplayWindow::RefreshWindowPalette(int first, int count)
{
    if (count > 256) throw GlimraException(GlimraException::kLogicalError, kTooManyColours);
    if (!frame_ || frame_->GetPixelFormat().trueColour) return;
    // Only a colour-mapped display has a colour map to set, and there the server changes the
    // colours on screen by itself. On other displays the new colours appear through the repaint
    // below.
    if (colormap_ != 0) {
        std::vector<XColor> colours;
        for (int i = 0; i < count && first + i < 256; ++i) {
            XColor colour{};
            colour.pixel = static_cast<unsigned long>(first + i);
            frame_->Lookup(first + i, &colour.red, &colour.green, &colour.blue);
            colour.flags = DoRed | DoGreen | DoBlue;
            colours.push_back(colour);
        }
        XErrorTrap trap(display_);
        XStoreColors(display_, colormap_, colours.data(), static_cast<int>(colours.size()));
        trap.Sync();
    }
    InvalidateAll();
}

// ---------------------------------------------------------------------------
// Showing and closing

void DisplayWindow::ShowDisplay(bool show)
{
    if (show) {
        focusOnMap_ = true;
        XMapRaised(display_, window_);
        ApplyScrollOffset();
    } else {
        XUnmapWindow(display_, window_);
    }
    // Sends the requests at once; they could otherwise stay in Xlib's buffer until the next look
    // for X events.
    XFlush(display_);
}

void DisplayWindow::CloseDisplay()
{
    ShowDisplay(false);
    // The window is only hidden here, since the callers are still working with this object. The
    // quit message makes WaitForData throw, which ends the viewer from the pump.
    if (quitOnClose_) msgloop::PostQuitMessage(0);
}

// ---------------------------------------------------------------------------
// Keyboard and pointer

void DisplayWindow::OnKey(XEvent& event, bool down)
{
    const unsigned keycode = event.xkey.keycode;
    // F8 opens the system menu (while no key is held) and never reaches the
    // sharer.
    if (XLookupKeysym(&event.xkey, 0) == XK_F8) {
        if (down && !keyboard_.HoldsKeys()) OpenSystemMenu(event.xkey.x_root, event.xkey.y_root);
        return;
    }
    ClientMessageWriter* writer = Writer();
    // Input that comes before the connection has reached its normal state is dropped, not kept for
    // later.
    if (writer == nullptr || GetState() != kNormal) return;
    try {
        // A release is matched by keycode and not by keysym: if Shift is let go first, the key
        // pressed as A would be looked up as a on its release, and the sharer would keep A down.
        if (down)
            keyboard_.Press(*writer, keycode, KeyTranslator::KeysymOf(display_, keycode, event.xkey.state));
        else
            keyboard_.Release(*writer, keycode);
    } catch (const GlimraException&) {
        CloseDisplay();
    }
}

void DisplayWindow::OnFocus(bool in)
{
    hasFocus_ = in;
    if (in) return;
    CursorOutsideFrame();
    ClientMessageWriter* writer = Writer();
    if (writer == nullptr) return;
    try {
        // The window gets no KeyRelease for keys let go after the focus has left, so all held keys
        // are released at the sharer now. Otherwise they would stay pressed there.
        keyboard_.ReleaseAll(*writer);
    } catch (const GlimraException&) {
        CloseDisplay();
    }
}

void DisplayWindow::OnButton(XEvent& event, bool down)
{
    const XButtonEvent& e = event.xbutton;
    const int mask = MaskOfState(e.state);
    if (e.button == Button4 || e.button == Button5) {
        // One wheel notch per press: the wheel bit, then without it, at the
        // last position sent.
        if (!down) return;
        if (!hasFocus_) {
            CursorOutsideFrame();
            return;
        }
        // With the left button held, a notch up sends 9 and then 1; a notch down sends 17 and then
        // 1.
        SendPointerEvent(lastPointer_.x, lastPointer_.y, mask | (e.button == Button4 ? 8 : 16));
        SendPointerEvent(lastPointer_.x, lastPointer_.y, mask);
        return;
    }
    const int button = MaskOfButton(e.button);
    // The left button pressed while the right one is held comes with a state of 4, and 5 is sent.
    // Its release comes with a state of 5, and 4 is sent.
    PointerInput(e.x, e.y, down ? (mask | button) : (mask & ~button));
}

void DisplayWindow::OnMotion(int x, int y, unsigned state)
{
    PointerInput(x, y, MaskOfState(state));
}

void DisplayWindow::PointerInput(int x, int y, int mask)
{
    // Without the focus nothing goes to the sharer, so moving across the window while working in
    // another one has no effect there.
    if (!hasFocus_) {
        CursorOutsideFrame();
        return;
    }
    // Over a scroll bar the pointer is outside the picture.
    const bool inClient = x >= 0 && x < clientWidth_ && y >= 0 && y < clientHeight_;
    const Point point(ClientToDesktop(x, false), ClientToDesktop(y, true));
    pointerInsideFrame_ = inClient && point.x >= 0 && point.x < FrameWidth() && point.y >= 0 && point.y < FrameHeight();
    if (!pointerInsideFrame_) {
        CursorOutsideFrame();
        return;
    }
    // The position is kept even before a shape came, so that a shape coming
    // later is drawn where the pointer is.
    if (point != cursorPos_) {
        // The old shape has to go before the new one is drawn. Otherwise saved_ would pick up
        // pixels of the cursor itself where the two places overlap, and these would later be put
        // back as part of the picture.
        HideLocalCursor();
        cursorPos_ = point;
        ShowLocalCursor();
    }
    SendPointerEvent(point.x, point.y, mask);
    // Kept for the wheel, whose two events are sent at this position.
    lastPointer_ = point;
}

void DisplayWindow::SendPointerEvent(int x, int y, int mask)
{
    ClientMessageWriter* writer = Writer();
    if (writer == nullptr || GetState() != kNormal) return;
    try {
        writer->WritePointerEvent(x, y, mask);
    } catch (const GlimraException&) {
        // A failed write is not thrown on from the event handler; the viewer ends through the quit
        // message of CloseDisplay, as when the user closes the window.
        CloseDisplay();
    }
}

// ---------------------------------------------------------------------------
// The drawn cursor

void DisplayWindow::ShowSystemCursor(bool show)
{
    // CursorOutsideFrame runs for each motion outside the picture, so an unchanged cursor is not
    // sent to the server again.
    if (show == systemCursorVisible_) return;
    systemCursorVisible_ = show;
    XDefineCursor(display_, window_, show ? frameCursor_ : blankCursor_);
}

bool DisplayWindow::CursorOverlaps(const Rect& rect) const
{
    return cursorDrawn_ && !rect.Intersect(savedRect_).IsEmpty();
}

void DisplayWindow::ShowLocalCursor()
{
    if (!cursorAvailable_ || cursorDrawn_ || !pointerInsideFrame_) return;
    // The shape's pixels are copied into the frame as they are, so a shape in another format
    // cannot be used. It is given up until SetCursor brings a new one, and the normal X cursor
    // shows instead; an empty shape ends the same way.
    if (!(cursor_.GetPixelFormat() == params_.pixelFormat) || cursor_.Width() <= 0 || cursor_.Height() <= 0) {
        cursorAvailable_ = false;
        ShowSystemCursor(true);
        return;
    }
    cursorDrawn_ = true;
    const Rect shape = Rect(0, 0, cursor_.Width(), cursor_.Height())
                           .Translate(Point(cursorPos_.x - cursor_.hotspotX, cursorPos_.y - cursor_.hotspotY));
    // Only the part inside the frame is saved and later put back. A shape 16 wide with hotspot 0
    // at column 795 of a frame 800 wide saves 5 columns. This must happen before MaskRect draws
    // over them.
    savedRect_ = shape.Intersect(Rect(0, 0, FrameWidth(), FrameHeight()));
    frame_->GetImage(saved_.Data(), savedRect_);
    frame_->MaskRect(shape, cursor_.Data(), cursor_.Mask());
    InvalidateFrameRect(savedRect_);
    ShowSystemCursor(false);
}

void DisplayWindow::HideLocalCursor()
{
    if (!cursorDrawn_) return;
    cursorDrawn_ = false;
    // Correct only while nothing has written to savedRect_ since the cursor was drawn, since it
    // puts the old pixels back. That is why FillRect, ImageRect and CopyRect hide the cursor
    // before they touch this area.
    frame_->ImageRect(savedRect_, saved_.Data());
    InvalidateFrameRect(savedRect_);
}

void DisplayWindow::CursorOutsideFrame()
{
    pointerInsideFrame_ = false;
    HideLocalCursor();
    ShowSystemCursor(true);
}

// ---------------------------------------------------------------------------
// The system menu of F8

void DisplayWindow::OpenSystemMenu(int rootX, int rootY)
{
    // A second F8 replaces an open menu, so that its window and its grab are not left behind.
    CloseSystemMenu();
    pointerInsideFrame_ = false;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    // The window manager leaves such a window alone, so the menu gets no border or title and stays
    // where it is put.
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(display_, screen);
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask;
    const int height = kMenuItemCount * kMenuItemHeight;
    XErrorTrap trap(display_);
    // Grabbed before the menu shows, so that no click can pass it by; the
    // menu still gets its own events, and a click elsewhere comes to the
    // viewer window, which closes the menu.
    XGrabPointer(display_, window_, True, ButtonPressMask | ButtonReleaseMask, GrabModeAsync, GrabModeAsync, None,
                 None, CurrentTime);
    // The menu is centred on the pointer: opened at 500,400 its corner is at 450,370.
    menu_ = XCreateWindow(display_, RootWindow(display_, screen), rootX - kMenuWidth / 2, rootY - height / 2,
                          kMenuWidth, height, 1, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display_, menu_);
    // When the server reported an error, closing the menu also gives the pointer back, which would
    // otherwise stay grabbed.
    if (!trap.Sync()) CloseSystemMenu();
}

void DisplayWindow::DrawSystemMenu()
{
    if (menu_ == 0) return;
    const int screen = DefaultScreen(display_);
    GraphicsContext gc(display_, menu_);
    XSetForeground(display_, gc.Get(), BlackPixel(display_, screen));
    for (int i = 0; i < kMenuItemCount; ++i)
        XDrawString(display_, menu_, gc.Get(), 8, i * kMenuItemHeight + 14, kMenuItems[i],
                    static_cast<int>(std::strlen(kMenuItems[i])));
}

void DisplayWindow::CloseSystemMenu()
{
    if (menu_ == 0) return;
    XUngrabPointer(display_, CurrentTime);
    XDestroyWindow(display_, menu_);
    menu_ = 0;
    // Sent at once, so that the grab does not hold up the user's other windows while the viewer is
    // busy with something else.
    XFlush(display_);
}

void DisplayWindow::SystemCommand(int item)
{
    const int screen = DefaultScreen(display_);
    switch (item) {
    case 0:  // Restore
        if (maximised_) {
            // Cleared before the resize, so that OnConfigure applies the largest size again when
            // the smaller window is reported.
            maximised_ = false;
            XMoveResizeWindow(display_, window_, restoreRect_.x1, restoreRect_.y1,
                              static_cast<unsigned>(std::max(1, restoreRect_.Width())),
                              static_cast<unsigned>(std::max(1, restoreRect_.Height())));
        }
        XMapRaised(display_, window_);
        ApplyScrollOffset();
        break;
    case 1:  // Minimize
        XIconifyWindow(display_, window_, screen);
        break;
    case 2:  // Maximize
        if (!maximised_) {
            // windowRect_ still holds the normal place and size here, because it changes only when
            // the ConfigureNotify comes. The test of maximised_ keeps a second Maximize from
            // storing the full-screen size.
            restoreRect_ = windowRect_;
            // Has to be set before the new size is reported; otherwise OnConfigure would cut the
            // window back to the size of the frame.
            maximised_ = true;
            XMoveResizeWindow(display_, window_, 0, 0, static_cast<unsigned>(DisplayWidth(display_, screen)),
                              static_cast<unsigned>(DisplayHeight(display_, screen)));
        }
        ApplyScrollOffset();
        break;
    default: break;
    }
    XFlush(display_);
}

// ---------------------------------------------------------------------------
// The sharer's messages

void DisplayWindow::SetDesktopSize(int width, int height)
{
    if (width < 0 || height < 0 || width > kMaxDesktopSide || height > kMaxDesktopSide)
        throw GlimraException(kRectOutsideFrameCategory, 0);
    // The saved pixels belong to the frame in its old size, so they are put back before SetSize
    // changes it.
    HideLocalCursor();
    frame_->SetSize(width, height);
    // Runs after the frame has its new size, which it reads, and before CalculateScrollBars, which
    // needs the window size set here.
    SizeForFrame();
    ViewerMessageHandler::SetDesktopSize(width, height);
    CalculateScrollBars();
    // CalculateScrollBars sets the hints only when a bar came or went. The frame's size has
    // changed too, so they are set here in any case.
    ApplySizeHints();
    XFlush(display_);
}

void DisplayWindow::SetCursor(const Point& hotspot, int width, int height, const uint8_t* pixels,
                              const uint8_t* mask)
{
    if (width < 0 || height < 0 || width > kMaxCursorSide || height > kMaxCursorSide)
        throw GlimraException(kRectOutsideFrameCategory, 0);
    // The old shape is taken out while saved_ and savedRect_ still belong to it; both get a new
    // content below.
    HideLocalCursor();
    cursor_.SetPixelFormat(params_.pixelFormat);
    cursor_.SetSize(width, height);
    cursor_.hotspotX = hotspot.x;
    cursor_.hotspotY = hotspot.y;
    // A shape without pixels is accepted. ShowLocalCursor then finds a size of 0 and leaves the
    // normal X cursor on.
    if (width > 0 && height > 0) {
        cursor_.ImageRect(Rect(0, 0, width, height), pixels);
        std::memcpy(cursor_.Mask(), mask, cursor_.MaskPitch() * static_cast<size_t>(height));
        cursor_.Crop();
    }
    saved_.SetPixelFormat(cursor_.GetPixelFormat());
    // Sized after Crop, which may have made the shape smaller, so that saved_ fits the shape that
    // is really drawn.
    saved_.SetSize(cursor_.Width(), cursor_.Height());
    cursorAvailable_ = true;
    ShowLocalCursor();
}

void DisplayWindow::SetName(const char* name)
{
    ViewerMessageHandler::SetName(name);
    XStoreName(display_, window_, params_.name.c_str());
    XFlush(display_);
}

void DisplayWindow::ServerInit()
{
    ViewerConnection::ServerInit();
    // Kept apart because RequestNewUpdate overwrites params_.pixelFormat with the format it asks
    // for, while CalculateFullColourFormat needs the sharer's own one later on.
    sharerFormat_ = params_.pixelFormat;
    CalculateFullColourFormat();
    encodingChange_ = true;
    formatChange_ = true;
    RequestNewUpdate();
    ShowDisplay(true);
}

void DisplayWindow::CalculateFullColourFormat()
{
    // A colour-mapped or low-depth sharer is asked for its own format, as
    // long as that format is one whose channels a pixel can hold.
    if ((!sharerFormat_.trueColour || sharerFormat_.depth < 6) && HasPossibleChannels(sharerFormat_)) {
        fullColourFormat_ = sharerFormat_;
        fullColour_ = true;
    }
    formatChange_ = true;
}

void DisplayWindow::RequestNewUpdate()
{
    ClientMessageWriter* writer = Writer();
    if (writer == nullptr || GetState() != kNormal) return;
    const bool formatChanged = formatChange_;
    if (formatChanged) {
        // Taken out while the frame still has the format in which the pixels under the cursor were
        // saved.
        HideLocalCursor();
        frame_->SetPixelFormat(fullColour_ ? fullColourFormat_ : kColourMapFormat);
        // Read back from the frame, so that the format sent to the sharer and the format the frame
        // stores are the same.
        params_.SetPixelFormat(frame_->GetPixelFormat());
        writer->WriteSetPixelFormat(params_.pixelFormat);
        // Depth 8 gives 256 entries. Any depth from 9 up gives 512, which RefreshWindowPalette
        // refuses with an exception, and the limit keeps the shift small.
        if (!windowFormat_.trueColour) RefreshWindowPalette(0, 1 << std::min(params_.pixelFormat.depth, 9));
    }
    if (encodingChange_) writer->WriteSetEncodings(kEncodingZrle, true);
    // After a change of format the pixels held so far are of no use, so the last argument is false
    // and the whole picture is asked for; otherwise changes are enough. The request follows the
    // format and the encodings, so that the answer already uses them.
    writer->WriteFramebufferUpdateRequest(Rect(0, 0, params_.width, params_.height), !formatChanged);
    // Cleared after the writes, so that a write that throws leaves both changes to be sent again.
    formatChange_ = false;
    encodingChange_ = false;
}

void DisplayWindow::FramebufferUpdateStart()
{
    updateRect_.Clear();
}

void DisplayWindow::EndRect(const Rect& rect, int)
{
    // A rectangle that starts a new band to the left ends the area gathered
    // so far.
    if (!updateRect_.IsEmpty() && rect.x2 < updateRect_.x2) {
        InvalidateFrameRect(updateRect_);
        updateRect_.Clear();
    }
    if (!rect.IsEmpty()) updateRect_ = updateRect_.IsEmpty() ? rect : Bounds(updateRect_, rect);
}

void DisplayWindow::FramebufferUpdateEnd()
{
    if (!updateRect_.IsEmpty()) InvalidateFrameRect(updateRect_);
    // With something to paint, Paint asks for the next update. With nothing to paint the request
    // has to come from here, or the exchange with the sharer would stop.
    if (pending_.IsEmpty() && mapped_) RequestNewUpdate();
    // Back in the frame once the whole update is written, if one of its rectangles had made it go.
    ShowLocalCursor();
}

void DisplayWindow::FillRect(const Rect& rect, uint32_t pixel)
{
    if (CursorOverlaps(rect)) HideLocalCursor();
    frame_->FillRect(rect, pixel);
}

void DisplayWindow::ImageRect(const Rect& rect, const void* pixels)
{
    if (CursorOverlaps(rect)) HideLocalCursor();
    frame_->ImageRect(rect, pixels);
}

void DisplayWindow::CopyRect(const Rect& rect, int sourceX, int sourceY)
{
    const Rect source = Rect(0, 0, rect.Width(), rect.Height()).Translate(Point(sourceX, sourceY));
    // The source counts as well, because the copy would take the drawn cursor along to the new
    // place.
    if (CursorOverlaps(rect) || CursorOverlaps(source)) HideLocalCursor();
    // The frame takes the distance moved and not the source: a copy from 10,20 to 30,50 passes
    // 20,30.
    frame_->CopyRect(rect, Point(rect.x1 - sourceX, rect.y1 - sourceY));
}

void DisplayWindow::SetColourMapEntries(int first, int count, const uint16_t* rgb)
{
    // Checked whole before any entry is written.
    if (first < 0 || count < 0 || first + count > 256)
        throw GlimraException(GlimraException::kLogicalError, kTooManyColours);
    auto& palette = frame_->Palette();
    for (int i = 0; i < count; ++i) {
        DibSectionFrame::PaletteEntry& entry = palette[static_cast<size_t>(first + i)];
        // rgb starts with the first entry sent and not with palette entry 0: with first at 16,
        // entry 17 takes rgb[3] to rgb[5].
        entry.red = rgb[3 * i];
        entry.green = rgb[3 * i + 1];
        entry.blue = rgb[3 * i + 2];
    }
    // Has to follow the loop, since it looks the new colours up in the frame. The flag set next
    // makes Paint refresh the colour table before it converts pixels.
    RefreshWindowPalette(first, count);
    paletteChanged_ = true;
    InvalidateAll();
}

}  // namespace glimra
