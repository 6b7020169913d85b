#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>

#include "glimra/capture/ChangeSink.h"
#include "glimra/capture/CursorReceiver.h"
#include "glimra/pixels/CursorImage.h"
#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/threads/SharerWork.h"

namespace glimra {

class ComparingChangeTracker;
class Desktop;
class PixelFrame;
class SharerConnection;
class StreamTransport;

// The sharer side's hub, on the sharer thread: the viewers' connections, the
// frame the desktop serves, the comparing tracker that keeps only real
// changes, and the cursor with its image drawn over the screen for viewers
// that cannot draw it themselves.
class SharingServer : public SharerWork, public ChangeSink, public CursorReceiver {
public:
    // Tells the desktop of itself; the desktop must outlive the server.
    SharingServer(StreamTransport& transport, Desktop& desktop, std::string name);
    // Closes every connection.
    ~SharingServer() override;
    SharingServer(const SharingServer&) = delete;
    SharingServer& operator=(const SharingServer&) = delete;

    // A server over `desktop` that owns it and destroys it after itself.
    // `dropped` hears of every connection that another viewer's exclusive
    // access closed, with its handle.
    static std::unique_ptr<SharerWork> CreateWork(StreamTransport& transport, std::unique_ptr<Desktop> desktop,
                                                  std::string name,
                                                  std::function<void(unsigned long)> dropped = nullptr);
    // Tells `dropped` of each connection that CloseConnections closes for
    // another one, after it is gone.
    void SetDroppedHandler(std::function<void(unsigned long)> dropped) { dropped_ = std::move(dropped); }

    void AddChanged(const Region& region) override;
    void AddCopied(const Region& region, const Point& delta) override;
    // The frame the desktop now serves; null when it stopped.
    void SetPixelBuffer(PixelFrame* frame);
    void SetColourMapEntries(int first, int count);
    void ServerCutText(const char* /*text*/, size_t /*length*/) {}
    void Bell();
    bool ClientsReadyForUpdate() const;
    void CloseConnections(const char* reason) { CloseConnections(reason, nullptr); }
    void TryUpdate();
    void SetCursor(int width, int height, int hotX, int hotY, const void* pixels, const void* mask) override;
    void SetCursorPos(int x, int y);
    bool AddConnection(unsigned long handle) override;
    bool ProcessConnection(unsigned long handle, bool close) override;

    // For the connections.
    void StartDesktop();
    int AuthenticatedCount() const;
    void CloseConnections(const char* reason, SharerConnection* except);
    void CheckUpdate();

    StreamTransport& Transport() { return transport_; }
    Desktop& GetDesktop() { return desktop_; }
    bool DesktopStarted() const { return desktopStarted_; }
    PixelFrame* Frame() const { return frame_; }
    const std::string& Name() const { return name_; }
    ComparingChangeTracker* Comparing() { return comparing_.get(); }
    std::list<SharerConnection*>& Connections() { return connections_; }
    SharerConnection* pointerOwner = nullptr;
    Point CursorPos() const { return cursorPos_; }
    CursorImage& Cursor() { return cursor_; }
    Point RenderedTopLeft() const { return renderedTopLeft_; }
    OwnedPixelFrame& RenderedBuffer() { return renderedBuffer_; }

private:
    // Runs `step` for one connection; a GlimraException closes that
    // connection alone.
    template <typename Step>
    void ForEachConnection(Step step);

    StreamTransport& transport_;
    Desktop& desktop_;
    std::function<void(unsigned long)> dropped_;
    bool desktopStarted_ = false;
    PixelFrame* frame_ = nullptr;
    std::string name_;
    std::list<SharerConnection*> connections_;
    std::unique_ptr<ComparingChangeTracker> comparing_;
    Point cursorPos_;
    CursorImage cursor_;
    Point renderedTopLeft_;
    OwnedPixelFrame renderedBuffer_;
    bool renderedInvalid_ = false;
};

}  // namespace glimra
