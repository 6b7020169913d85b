#pragma once

#include <ctime>
#include <set>

#include "glimra/capture/ChangeTracker.h"
#include "glimra/pixels/PixelTranslator.h"
#include "glimra/protocol/CursorCallback.h"
#include "glimra/protocol/ServerConnection.h"
#include "glimra/region/Region.h"

namespace glimra {

class SharingServer;

// The sharer's end of one viewer, owned by the server and living on the
// sharer thread: answers the viewer's update requests from its own tracker,
// in the viewer's pixel format, brings the cursor to it, and passes its input
// to the desktop while remote control is allowed. Closing it is deleting it.
class SharerConnection : public ServerConnection, private CursorCallback {
public:
    // Enters itself at the front of the server's list.
    SharerConnection(SharingServer& server, unsigned long handle);
    // Releases the keys the viewer still holds and leaves the server's list.
    ~SharerConnection() override;

    void Initialise() { InitialiseProtocol(); }
    // Handles what has arrived, without waiting for the rest of a message.
    // False when the connection was closed (and deleted).
    bool ProcessMessages();
    void WriteFramebufferUpdate();
    void PixelBufferChanged();
    void SetColourMapEntries(int first, int count);
    void RenderedCursorChanged();
    void SendCursorShape();
    bool NeedRenderedCursor() const;
    // While the connection handles its own messages it cannot be deleted
    // from below: a failure found there closes it once it is back on top.
    bool Processing() const { return processing_; }
    void RequestClose() { closeRequested_ = true; }

    unsigned long Handle() const { return handle_; }
    ChangeTracker& Updates() { return updates_; }
    const Region& Requested() const { return requested_; }

    void ClientInit(bool shared) override;
    void SetPixelFormat(const PixelFormat& format) override;
    void FramebufferUpdateRequest(const Rect& rect, bool incremental) override;
    void KeyEvent(uint32_t key, bool down) override;
    void PointerEvent(int x, int y, int buttonMask) override;
    void EncodingsChanged() override;
    void InitialisationStarted() override;
    void ColourMapRequested() override { SetColourMapEntries(0, 0); }

private:
    void WriteCursorShape() override;
    Rect FrameRect() const;

    unsigned long handle_;
    SharingServer& server_;
    ChangeTracker updates_{false};
    PixelTranslator translator_;
    Region requested_;
    bool drawRenderedCursor_ = false;
    bool removeRenderedCursor_ = false;
    Rect renderedCursorRect_;
    std::set<uint32_t> pressedKeys_;
    std::time_t lastPointerTime_;
    Point pointerPos_;
    bool processing_ = false;
    bool closeRequested_ = false;
};

}  // namespace glimra
