/*
 * Serves one viewer: its messages come in through ProcessMessages and become input on the desktop
 * or requests for parts of the picture, which WriteFramebufferUpdate answers. requested_ holds
 * what the viewer waits for and updates_ what it has yet to be sent; an update goes out where the
 * two meet, and the rest stays for later. The object enters the server's list when built and
 * leaves it when destroyed, and it deletes itself when its own message handling fails.
 */
#include "glimra/server/SharerConnection.h"

#include <algorithm>

#include "glimra/capture/UpdateInfo.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/PixelFrame.h"
#include "glimra/protocol/InStream.h"
#include "glimra/protocol/InterfaceInStream.h"
#include "glimra/protocol/InterfaceOutStream.h"
#include "glimra/protocol/ServerMessageWriter.h"
#include "glimra/server/ComparingChangeTracker.h"
#include "glimra/server/Desktop.h"
#include "glimra/server/SharingServer.h"
#include "glimra/threads/RemoteControl.h"

namespace glimra {

namespace {

constexpr uint32_t kLeftTab = 0xfe20;
constexpr uint32_t kTab = 0xff09;
constexpr uint32_t kLeftShift = 0xffe1;
constexpr uint32_t kRightShift = 0xffe2;

// A viewer without the desktop-size pseudo-encoding cannot follow a new size.
constexpr int kDesktopSizeRefused = 145;
// A failure met while the connection was busy with its own messages.
constexpr int kClosedWhileProcessing = 146;

}  // namespace

SharerConnection::SharerConnection(SharingServer& server, unsigned long handle)
    : handle_(handle), server_(server), lastPointerTime_(std::time(nullptr))
{
    SetStreams(std::make_unique<InterfaceInStream>(server.Transport(), handle),
               std::make_unique<InterfaceOutStream>(server.Transport(), handle));
    server_.Connections().push_front(this);
}

// Leaving the server's list here is what lets CloseConnections loop until that list is empty. The
// keys go straight to the desktop, so pressedKeys_ is not altered while it is walked.
SharerConnection::~SharerConnection()
{
    // Keys this viewer still holds would stay down on the sharer.
    for (uint32_t key : pressedKeys_) server_.GetDesktop().KeyEvent(key, false);
    if (server_.pointerOwner == this) server_.pointerOwner = nullptr;
    server_.Connections().remove(this);
}

Rect SharerConnection::FrameRect() const
{
    const PixelFrame* frame = server_.Frame();
    return frame != nullptr ? Rect(0, 0, frame->Width(), frame->Height()) : Rect();
}

// After a false return the object is gone and must not be touched. While processing_ is set, a
// failure met in ForEachConnection only marks this connection for closing, since deleting it would
// pull the object from under the calls still running here.
bool SharerConnection::ProcessMessages()
{
    try {
        processing_ = true;
        if (GetInStream()->Check(1, 1, false) == 0) {
            processing_ = false;
            return true;
        }
        // Changes found while nobody waits stay in the desktop's tracker. When this viewer is the
        // first to wait again, a tick must be requested to fetch them; if its request was answered
        // on the spot, requested_ is empty and no tick is needed.
        const bool wasReady = server_.ClientsReadyForUpdate();
        // A message whose bytes have not all arrived is left where it stands;
        // the next arrival resumes it, so a slow viewer holds up nobody.
        while (ProcessIncoming()) {
            if (closeRequested_) throw GlimraException(GlimraException::kLogicalError, kClosedWhileProcessing);
        }
        if (closeRequested_) throw GlimraException(GlimraException::kLogicalError, kClosedWhileProcessing);
        processing_ = false;
        if (!wasReady && !requested_.IsEmpty()) server_.GetDesktop().RequestUpdate();
        return true;
    } catch (const GlimraException&) {
        delete this;
        return false;
    }
}

void SharerConnection::InitialisationStarted()
{
    server_.StartDesktop();
    PixelFrame& frame = *server_.Frame();
    params_.width = frame.Width();
    params_.height = frame.Height();
    params_.name = server_.Name();
    params_.SetPixelFormat(frame.GetPixelFormat());
    translator_.Init(frame, params_.pixelFormat);
    updates_.AddChanged(Region(FrameRect()));
}

void SharerConnection::ClientInit(bool shared)
{
    if (!shared) server_.CloseConnections("exclusive access", this);
    ServerConnection::ClientInit(shared);
}

void SharerConnection::SetPixelFormat(const PixelFormat& format)
{
    ServerConnection::SetPixelFormat(format);
    if (server_.Frame() != nullptr) translator_.Init(*server_.Frame(), params_.pixelFormat, Writer());
    // The shape is translated to the viewer's pixel format, so a new format calls for sending it
    // again.
    SendCursorShape();
}

void SharerConnection::EncodingsChanged()
{
    if (!params_.supportsLocalCursor) return;
    // From now on the viewer draws the cursor itself, so one already painted into its picture has
    // to be replaced by the pixels beneath it.
    removeRenderedCursor_ = true;
    drawRenderedCursor_ = false;
    SendCursorShape();
}

void SharerConnection::FramebufferUpdateRequest(const Rect& rect, bool incremental)
{
    ServerConnection::FramebufferUpdateRequest(rect, incremental);
    // Only the part inside the frame is ever looked at: the viewer may ask
    // for any 16-bit rectangle.
    const Rect clipped = rect.Intersect(FrameRect());
    if (!clipped.IsEmpty()) {
        const Region area(clipped);
        requested_.AssignUnion(area);
        // A full request must be met even if nothing changed, and marking the area in the
        // comparing tracker as well has the screen grabbed there again before sending.
        if (!incremental) {
            updates_.AddChanged(area);
            if (server_.Comparing() != nullptr) server_.Comparing()->AddChanged(area);
        }
    }
    WriteFramebufferUpdate();
}

void SharerConnection::SetColourMapEntries(int first, int count)
{
    PixelFrame* frame = server_.Frame();
    if (!colourMapSent_ || frame == nullptr || frame->GetPixelFormat().trueColour) return;
    translator_.SetColourMapEntries(first, count, Writer());
    // Every pixel of a true-colour viewer now translates to a new value.
    if (params_.pixelFormat.trueColour) updates_.AddChanged(Region(FrameRect()));
}

void SharerConnection::PixelBufferChanged()
{
    // A connection still filling in its parameters takes the frame there.
    if (GetPhase() < kInitialisation || params_.width == 0) return;
    PixelFrame& frame = *server_.Frame();
    if (params_.height != 0 && (params_.width != frame.Width() || params_.height != frame.Height())) {
        params_.width = frame.Width();
        params_.height = frame.Height();
        if (!Writer()->WriteSetDesktopSize())
            throw GlimraException(GlimraException::kLogicalError, kDesktopSizeRefused);
    }
    updates_.AddChanged(Region(FrameRect()));
    translator_.Init(frame, params_.pixelFormat, Writer());
    if (Writer()->NeedFakeUpdate()) WriteFramebufferUpdate();
}

void SharerConnection::SendCursorShape()
{
    if (GetPhase() != kNormal || !params_.supportsLocalCursor) return;
    Writer()->SetCursorCallback(this);
    if (Writer()->NeedFakeUpdate()) WriteFramebufferUpdate();
}

void SharerConnection::WriteCursorShape()
{
    CursorImage& cursor = server_.Cursor();
    const int width = cursor.Width();
    const int height = cursor.Height();
    const size_t pixels = size_t(width) * size_t(height);
    uint8_t* buffer = Writer()->GetImageBuffer(pixels);
    if (pixels != 0) translator_.TranslateRow(cursor.Data(), buffer, static_cast<int>(pixels));
    Writer()->WriteSetCursor(width, height, cursor.hotspotX, cursor.hotspotY, buffer, cursor.Mask());
}

bool SharerConnection::NeedRenderedCursor() const
{
    if (GetPhase() != kNormal) return false;
    if (!params_.supportsLocalCursor) return true;
    // This viewer draws its own cursor, but at its own pointer position. If the real pointer is
    // elsewhere and the clock has passed the second of the viewer's last pointer event, something
    // else has moved it: after an event in second 100, this can hold from 101 on.
    return !(server_.CursorPos() == pointerPos_) && std::time(nullptr) > lastPointerTime_;
}

void SharerConnection::RenderedCursorChanged()
{
    if (GetPhase() != kNormal) return;
    removeRenderedCursor_ = true;
    if (NeedRenderedCursor()) drawRenderedCursor_ = true;
}

void SharerConnection::WriteFramebufferUpdate()
{
    if (GetPhase() != kNormal || requested_.IsEmpty() || server_.Frame() == nullptr) return;
    // Grabs and compares what is pending and spreads the result over the connections' updates_, so
    // it must come before updates_ is read.
    server_.CheckUpdate();

    const Rect frameRect = FrameRect();
    // A copy that moved a drawn cursor carries it along: resend it there.
    if (!updates_.Copied().IsEmpty() && !renderedCursorRect_.IsEmpty()) {
        // A cursor drawn at (100, 100) to (116, 116) and a copy by (0, -20) leave a stray image at
        // (100, 80) to (116, 96).
        const Region moved(renderedCursorRect_.Translate(updates_.Delta()).Intersect(frameRect));
        if (!updates_.Copied().Intersect(moved).IsEmpty()) updates_.AddChanged(moved);
    }
    if (removeRenderedCursor_) {
        updates_.AddChanged(Region(renderedCursorRect_));
        renderedCursorRect_.Clear();
        removeRenderedCursor_ = false;
    }
    if (updates_.IsEmpty() && !Writer()->NeedFakeUpdate() && !drawRenderedCursor_) return;

    if (NeedRenderedCursor()) {
        OwnedPixelFrame& buffer = server_.RenderedBuffer();
        const Point topLeft = server_.RenderedTopLeft();
        renderedCursorRect_ = Rect(topLeft.x, topLeft.y, topLeft.x + buffer.Width(), topLeft.y + buffer.Height());
        const Region touched = updates_.Changed().Union(updates_.Copied());
        // Those pixels are sent without the cursor and would wipe it out, so it is drawn again.
        if (!touched.Intersect(Region(renderedCursorRect_)).IsEmpty()) drawRenderedCursor_ = true;
    }
    // A cursor wholly outside the frame has nothing to draw.
    if (renderedCursorRect_.IsEmpty()) drawRenderedCursor_ = false;

    updates_.EnableCopy(params_.useCopyRect);
    UpdateInfo update;
    updates_.GetUpdateInfo(update, requested_);
    if (update.changed.IsEmpty() && update.copied.IsEmpty() && !Writer()->NeedFakeUpdate() && !drawRenderedCursor_)
        return;

    ServerMessageWriter& writer = *Writer();
    writer.WriteFramebufferUpdateStart(writer.CountRects(update) + (drawRenderedCursor_ ? 1 : 0));
    Region written;
    writer.WriteRects(update, translator_, written);
    updates_.Subtract(written);
    if (drawRenderedCursor_) {
        // The cursor goes last, over the fresh picture. The translator reads the rendered buffer
        // for this one rectangle, with an origin that maps frame coordinates into it, and is set
        // back to the frame for the next update.
        translator_.Init(server_.RenderedBuffer(), params_.pixelFormat);
        translator_.SetOrigin(server_.RenderedTopLeft());
        Rect actual;
        writer.WriteRect(renderedCursorRect_, translator_, actual);
        translator_.Init(*server_.Frame(), params_.pixelFormat);
        translator_.SetOrigin(Point());
        drawRenderedCursor_ = false;
    }
    writer.WriteFramebufferUpdateEnd();
    requested_.Clear();
}

void SharerConnection::KeyEvent(uint32_t key, bool down)
{
    if (!RemoteControl::acceptKeys) return;
    Desktop& desktop = server_.GetDesktop();
    // A left tab is Tab with Shift held.
    bool fakeShift = false;
    if (key == kLeftTab) {
        key = kTab;
        // With neither Shift held, a left tab press reaches the desktop as Shift down, Tab down,
        // Shift up. This Shift bypasses pressedKeys_, because it is released right below.
        fakeShift = pressedKeys_.count(kLeftShift) == 0 && pressedKeys_.count(kRightShift) == 0;
    }
    if (fakeShift) desktop.KeyEvent(kLeftShift, true);
    bool deliver = true;
    // A repeated press is passed on, while a release of a key not recorded as pressed by this
    // viewer is dropped.
    if (down)
        pressedKeys_.insert(key);
    else
        deliver = pressedKeys_.erase(key) != 0;
    if (deliver) desktop.KeyEvent(key, down);
    if (fakeShift) desktop.KeyEvent(kLeftShift, false);
}

void SharerConnection::PointerEvent(int x, int y, int buttonMask)
{
    lastPointerTime_ = std::time(nullptr);
    if (!RemoteControl::acceptPointer) return;
    // A viewer holding a button keeps the pointer until it sends a mask of 0, so another viewer
    // cannot break into its drag.
    if (server_.pointerOwner != nullptr && server_.pointerOwner != this) return;
    pointerPos_ = Point(x, y);
    server_.GetDesktop().PointerEvent(x, y, buttonMask);
    server_.pointerOwner = buttonMask != 0 ? this : nullptr;
}

}  // namespace glimra
