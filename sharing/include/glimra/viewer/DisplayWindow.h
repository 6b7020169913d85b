#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "glimra/pixels/CursorImage.h"
#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/pixels/PixelFormat.h"
#include "glimra/protocol/StreamWaitCallback.h"
#include "glimra/region/Rect.h"
#include "glimra/region/Region.h"
#include "glimra/viewer/KeyTranslator.h"
#include "glimra/viewer/ViewerConnection.h"
#include "platform/msgloop/MessageLoop.h"

struct _XDisplay;
union _XEvent;

namespace glimra {

class DibSectionFrame;
class DisplayConnection;

// The viewer: the protocol client of one display handle and the top-level X
// window that shows the shared desktop. It belongs to the thread that builds
// it; that thread's message loop also watches the window's X connection, and
// the window is painted while the connection waits for bytes.
class DisplayWindow : public ViewerConnection, public StreamWaitCallback {
public:
    // Side of the drawn scroll bars, in pixels.
    static constexpr int kScrollBarSize = 16;
    // The largest shared desktop and the largest cursor shape taken.
    static constexpr int kMaxDesktopSide = 16384;
    static constexpr int kMaxCursorSide = 256;
    // GlimraException (logical error) code of a colour map beyond 256 entries.
    static constexpr int kTooManyColours = 992;
    // GlimraException category of a quit message met while waiting for bytes.
    static constexpr int kQuitCategory = 42;
    // CriticalException codes.
    static constexpr int kWindowCreateFailed = 12;
    static constexpr int kPaintFailed = 2;

    // Opens its own connection to the X server of $DISPLAY and creates the
    // window, hidden. The window's handle is published for
    // DisplayInterface::Stop.
    explicit DisplayWindow(StreamTransport& transport);
    ~DisplayWindow() override;

    // Closing the window ends the thread's message loop (WM_QUIT).
    void SetQuitOnClose(bool quit) { quitOnClose_ = quit; }

    // StreamWaitCallback: handles the thread's messages and the window's X
    // events until bytes arrive; paints what waits when nothing else does.
    bool WaitForData() override;

    void SetDesktopSize(int width, int height) override;
    void SetCursor(const Point& hotspot, int width, int height, const uint8_t* pixels, const uint8_t* mask) override;
    void SetName(const char* name) override;
    void ServerInit() override;
    void FramebufferUpdateStart() override;
    void FramebufferUpdateEnd() override;
    void EndRect(const Rect& rect, int encoding) override;
    void SetColourMapEntries(int first, int count, const uint16_t* rgb) override;
    void Bell() override {}
    void ServerCutText(const char*, size_t) override {}
    void FillRect(const Rect& rect, uint32_t pixel) override;
    void ImageRect(const Rect& rect, const void* pixels) override;
    void CopyRect(const Rect& rect, int sourceX, int sourceY) override;

    // Asks for the next update, with the pixel format and encodings when
    // they changed.
    void RequestNewUpdate();
    // Chooses the format asked of a colour-mapped or low-depth sharer.
    void CalculateFullColourFormat();

    // Shown after ServerInit; hidden before closing.
    void ShowDisplay(bool show);
    void CloseDisplay();

    // Scroll bars for the current window and frame sizes; true when a bar
    // came or went.
    bool CalculateScrollBars();
    // Moves the picture so that frame point (x, y) shows at the client's
    // top-left; false when nothing moved.
    bool SetViewportOffset(int x, int y);

    // For the tests.
    unsigned long XWindow() const { return window_; }
    platform::msgloop::WindowHandle Handle() const;
    Point ScrollOffset() const { return scroll_; }
    // The part of the window the picture shows in: the window less the bars.
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    bool HasHorizontalBar() const { return hbarShown_; }
    bool HasVerticalBar() const { return vbarShown_; }
    unsigned long HorizontalBar() const { return hbar_; }
    unsigned long VerticalBar() const { return vbar_; }

    // Scroll requests of the drawn bars.
    enum ScrollCode { kLineUp, kLineDown, kPageUp, kPageDown, kThumbTrack, kNone };
    void Scroll(bool vertical, ScrollCode code, int thumb = 0);

private:
    void CreateWindow();
    void ProcessXEvents();
    void HandleXEvent(_XEvent& event);
    void OnConfigure(int x, int y, int width, int height);
    void OnKey(_XEvent& event, bool down);
    void OnButton(_XEvent& event, bool down);
    void OnMotion(int x, int y, unsigned state);
    void OnBarButton(bool vertical, int position, bool down);
    void OnFocus(bool in);
    void PointerInput(int x, int y, int mask);
    void SendPointerEvent(int x, int y, int mask);
    void ShowSystemCursor(bool show);

    void Invalidate(const Rect& clientRect);
    void InvalidateAll();
    bool InvalidateFrameRect(const Rect& frameRect);
    bool PaintPending() const;
    void Paint();
    struct BarLayout {
        int length = 0;
        int frame = 0;
        int track = 1;
        int thumbStart = 0;
        int thumbLength = 0;
    };
    BarLayout LayOutBar(bool vertical) const;
    void DrawBar(bool vertical);
    void ApplySizeHints();
    void SizeForFrame();
    void ApplyScrollOffset();

    // Frame to client coordinates along one axis, and back.
    int DesktopToClient(int value, bool vertical) const;
    int ClientToDesktop(int value, bool vertical) const;
    int FrameWidth() const;
    int FrameHeight() const;

    void RefreshWindowPalette(int first, int count);

    void ShowLocalCursor();
    void HideLocalCursor();
    void CursorOutsideFrame();
    bool CursorOverlaps(const Rect& rect) const;

    void OpenSystemMenu(int rootX, int rootY);
    void CloseSystemMenu();
    void DrawSystemMenu();
    void SystemCommand(int item);

    std::unique_ptr<DisplayConnection> connection_;
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long hbar_ = 0;
    unsigned long vbar_ = 0;
    unsigned long menu_ = 0;
    unsigned long colormap_ = 0;
    unsigned long deleteAtom_ = 0;
    int randrEventBase_ = -1;
    std::unique_ptr<platform::msgloop::Window> control_;
    platform::msgloop::WatchId watch_ = 0;
    bool wakePosted_ = false;
    bool focusOnMap_ = false;
    // An error of an X event handled inside the message loop's watch, raised
    // again once the loop has returned.
    std::exception_ptr pendingError_;
    unsigned long frameCursor_ = 0;
    unsigned long blankCursor_ = 0;
    bool systemCursorVisible_ = true;

    // Window geometry: the window's own rectangle on the root and the part
    // the picture uses.
    Rect windowRect_{0, 0, 32, 32};
    int clientWidth_ = 16;
    int clientHeight_ = 16;
    Point scroll_{0, 0};
    bool hbarShown_ = false;
    bool vbarShown_ = false;
    bool mapped_ = false;
    bool maximised_ = false;
    Rect restoreRect_;
    int trackingBar_ = -1;  // 0 horizontal, 1 vertical, -1 none
    int trackingGrab_ = 0;

    bool hasFocus_ = false;
    Point lastPointer_{0, 0};
    bool quitOnClose_ = false;
    Region pending_;

    // Drawn cursor.
    CursorImage cursor_;
    OwnedPixelFrame saved_;
    Rect savedRect_;
    bool cursorAvailable_ = false;
    bool cursorDrawn_ = false;
    bool pointerInsideFrame_ = false;
    Point cursorPos_{0, 0};

    // Protocol half.
    std::unique_ptr<DibSectionFrame> frame_;
    PixelFormat sharerFormat_;
    PixelFormat windowFormat_;
    bool fullColour_ = false;
    PixelFormat fullColourFormat_;
    bool formatChange_ = false;
    bool encodingChange_ = false;
    bool paletteChanged_ = false;
    Rect updateRect_;
    KeyTranslator keyboard_;
};

}  // namespace glimra
