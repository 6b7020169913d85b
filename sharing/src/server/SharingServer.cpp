/*
 * Shares one desktop's picture among the connected viewers. The desktop hands in the frame, the
 * changes and the cursor; changes wait in comparing_ until CheckUpdate grabs the screen, compares,
 * and spreads the result over the connections' own updates_. The first viewer to reach
 * initialisation starts the desktop, and ProcessConnection stops it when no authenticated viewer
 * remains. connections_ holds plain pointers that the connections add and remove themselves, so
 * deleting one also takes it off the list.
 */
#include "glimra/server/SharingServer.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/PixelFrame.h"
#include "glimra/protocol/ServerMessageWriter.h"
#include "glimra/server/ComparingChangeTracker.h"
#include "glimra/server/Desktop.h"
#include "glimra/server/SharerConnection.h"

namespace glimra {

namespace {

constexpr int kNoFrameCategory = 35;
constexpr int kFrameRemovedWhileStarted = 144;

// The server with the desktop it serves, destroyed before the desktop.
class OwnedServerWork : public SharerWork {
public:
    OwnedServerWork(StreamTransport& transport, std::unique_ptr<Desktop> desktop, std::string name,
                    std::function<void(unsigned long)> dropped)
        : desktop_(std::move(desktop)), server_(std::make_unique<SharingServer>(transport, *desktop_, std::move(name)))
    {
        server_->SetDroppedHandler(std::move(dropped));
    }
    bool AddConnection(unsigned long handle) override { return server_->AddConnection(handle); }
    bool ProcessConnection(unsigned long handle, bool close) override
    {
        return server_->ProcessConnection(handle, close);
    }

private:
    // Must stay ahead of server_: the server is built on *desktop_ and, with destruction running
    // in reverse order, still finds it when closing its viewers.
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<SharingServer> server_;
};

}  // namespace

SharingServer::SharingServer(StreamTransport& transport, Desktop& desktop, std::string name)
    : transport_(transport), desktop_(desktop), name_(std::move(name))
{
    desktop_.SetServer(this);
}

SharingServer::~SharingServer()
{
    CloseConnections("OK");
    desktop_.SetServer(nullptr);
}

std::unique_ptr<SharerWork> SharingServer::CreateWork(StreamTransport& transport, std::unique_ptr<Desktop> desktop,
                                                      std::string name, std::function<void(unsigned long)> dropped)
{
    return std::make_unique<OwnedServerWork>(transport, std::move(desktop), std::move(name), std::move(dropped));
}

template <typename Step>
void SharingServer::ForEachConnection(Step step)
{
    // A step may close connections, its own or others.
    const std::vector<SharerConnection*> all(connections_.begin(), connections_.end());
    for (SharerConnection* connection : all) {
        // The pointer is only compared here; one deleted by an earlier step is no longer listed
        // and must not be dereferenced.
        if (std::find(connections_.begin(), connections_.end(), connection) == connections_.end()) continue;
        try {
            step(*connection);
        } catch (const GlimraException&) {
            // A connection in the midst of ProcessMessages is still in use further up the stack;
            // it sees the mark there and deletes itself.
            if (connection->Processing())
                connection->RequestClose();
            else
                delete connection;
        }
    }
}

bool SharingServer::AddConnection(unsigned long handle)
{
    auto* connection = new SharerConnection(*this, handle);
    try {
        connection->Initialise();
        return true;
    } catch (const GlimraException&) {
        delete connection;
        return false;
    }
}

bool SharingServer::ProcessConnection(unsigned long handle, bool close)
{
    auto found = std::find_if(connections_.begin(), connections_.end(),
                              [handle](SharerConnection* c) { return c->Handle() == handle; });
    if (found != connections_.end()) {
        if (close)
            delete *found;
        else if ((*found)->ProcessMessages())
            return true;
    }
    if (desktopStarted_ && AuthenticatedCount() == 0) {
        // SharedDesktop::Stop takes the frame away through SetPixelBuffer(nullptr), which throws
        // while this flag is set.
        desktopStarted_ = false;
        desktop_.Stop();
    }
    return false;
}

void SharingServer::StartDesktop()
{
    if (!desktopStarted_) {
        desktop_.Start();
        // Set only once Start has returned, so that after a throwing Start the next viewer tries
        // again.
        desktopStarted_ = true;
    }
    if (frame_ == nullptr) throw GlimraException(kNoFrameCategory, 0);
}

int SharingServer::AuthenticatedCount() const
{
    // A viewer still initialising counts too: it may already have taken the frame's size and
    // format, and another viewer leaving must not stop the desktop under it.
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(), [](SharerConnection* c) {
        return c->GetPhase() == ServerConnection::kInitialisation || c->GetPhase() == ServerConnection::kNormal;
    }));
}

void SharingServer::CloseConnections(const char* /*reason*/, SharerConnection* except)
{
    // Taken off the list so that the loop can empty it, since each delete removes its own entry.
    if (except != nullptr) connections_.remove(except);
    std::vector<unsigned long> closed;
    while (!connections_.empty()) {
        closed.push_back(connections_.front()->Handle());
        delete connections_.front();
    }
    if (except == nullptr) return;
    connections_.push_back(except);
    // A viewer dropped for another one would otherwise keep its open stream
    // and a picture that never changes again: the transport ends it.
    if (dropped_)
        for (unsigned long handle : closed) dropped_(handle);
}

void SharingServer::AddChanged(const Region& region)
{
    if (comparing_ != nullptr) comparing_->AddChanged(region);
}

void SharingServer::AddCopied(const Region& region, const Point& delta)
{
    if (comparing_ != nullptr) comparing_->AddCopied(region, delta);
}

void SharingServer::SetPixelBuffer(PixelFrame* frame)
{
    frame_ = frame;
    comparing_.reset();
    if (frame != nullptr) {
        // The tracker is tied to one frame, so a new frame gets a fresh one. The cursor images
        // follow the frame's format because pixels are copied into them without conversion.
        comparing_ = std::make_unique<ComparingChangeTracker>(*frame);
        cursor_.SetPixelFormat(frame->GetPixelFormat());
        renderedBuffer_.SetPixelFormat(frame->GetPixelFormat());
        ForEachConnection([](SharerConnection& c) { c.PixelBufferChanged(); });
    } else if (desktopStarted_) {
        throw GlimraException(GlimraException::kLogicalError, kFrameRemovedWhileStarted);
    }
}

void SharingServer::SetColourMapEntries(int first, int count)
{
    ForEachConnection([first, count](SharerConnection& c) { c.SetColourMapEntries(first, count); });
}

void SharingServer::Bell()
{
    ForEachConnection([](SharerConnection& c) {
        if (c.GetPhase() == ServerConnection::kNormal) c.Writer()->WriteBell();
    });
}

bool SharingServer::ClientsReadyForUpdate() const
{
    return std::any_of(connections_.begin(), connections_.end(),
                       [](SharerConnection* c) { return !c->Requested().IsEmpty(); });
}

void SharingServer::TryUpdate()
{
    // The first connection with a request open has CheckUpdate do the work for all; the others
    // then find comparing_ empty and just write.
    ForEachConnection([](SharerConnection& c) { c.WriteFramebufferUpdate(); });
}

void SharingServer::CheckUpdate()
{
    if (comparing_ == nullptr || frame_ == nullptr) return;
    bool render = std::any_of(connections_.begin(), connections_.end(),
                              [](SharerConnection* c) { return c->NeedRenderedCursor(); });
    if (comparing_->IsEmpty() && !(render && renderedInvalid_)) return;

    Region toCheck = comparing_->Changed().Union(comparing_->Copied());
    Rect cursorRect;
    if (render) {
        // A 32 by 32 cursor at (10, 5) with hotspot (16, 8) starts at (-6, -3) and is cut to (0,
        // 0) to (26, 29), so the buffer becomes 26 by 29. Further down, the paint position comes
        // out as (-6, -3) again, which puts the cut-off part outside the buffer.
        const Point origin = cursorPos_ - Point(cursor_.hotspotX, cursor_.hotspotY);
        cursorRect = Rect(origin.x, origin.y, origin.x + cursor_.Width(), origin.y + cursor_.Height())
                         .Intersect(Rect(0, 0, frame_->Width(), frame_->Height()));
        if (!renderedInvalid_ && toCheck.Intersect(Region(cursorRect)).IsEmpty()) {
            render = false;
        } else {
            renderedTopLeft_ = cursorRect.TopLeft();
            renderedBuffer_.SetSize(cursorRect.Width(), cursorRect.Height());
            // The screen under the cursor must be grabbed too, as it becomes the background of the
            // rendering.
            toCheck.AssignUnion(Region(cursorRect));
        }
    }

    frame_->GrabRegion(toCheck);
    comparing_->Compare();

    if (render) {
        if (!cursorRect.IsEmpty()) {
            // The cursor is painted on a copy, so viewers that draw their own get the frame
            // without it.
            frame_->GetImage(renderedBuffer_.Data(), cursorRect);
            const Point at = cursorPos_ - Point(cursor_.hotspotX, cursor_.hotspotY) - renderedTopLeft_;
            renderedBuffer_.MaskRect(Rect(at.x, at.y, at.x + cursor_.Width(), at.y + cursor_.Height()),
                                     cursor_.Data(), cursor_.Mask());
        }
        renderedInvalid_ = false;
    }

    // Each listed connection gets the changes, waiting or not; a slow one gathers them until its
    // next request.
    for (SharerConnection* connection : connections_) {
        if (!comparing_->Copied().IsEmpty()) connection->Updates().AddCopied(comparing_->Copied(), comparing_->Delta());
        if (!comparing_->Changed().IsEmpty()) connection->Updates().AddChanged(comparing_->Changed());
    }
    comparing_->Clear();
}

void SharingServer::SetCursor(int width, int height, int hotX, int hotY, const void* pixels, const void* mask)
{
    cursor_.hotspotX = hotX;
    cursor_.hotspotY = hotY;
    cursor_.SetSize(width, height);
    const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    // The pixels are copied as they are and must already have the frame's format: 32 by 32 at 4
    // bytes each makes 4096 bytes.
    if (count != 0 && pixels != nullptr && cursor_.Data() != nullptr)
        std::memcpy(cursor_.Data(), pixels, count * size_t(cursor_.BytesPerPixel()));
    if (count != 0 && mask != nullptr && cursor_.Mask() != nullptr)
        std::memcpy(cursor_.Mask(), mask, cursor_.MaskPitch() * size_t(height));
    cursor_.Crop();
    renderedInvalid_ = true;
    ForEachConnection([](SharerConnection& c) {
        c.RenderedCursorChanged();
        c.SendCursorShape();
    });
}

void SharingServer::SetCursorPos(int x, int y)
{
    if (cursorPos_ == Point(x, y)) return;
    cursorPos_ = Point(x, y);
    renderedInvalid_ = true;
    // This step only sets flags and closes nothing, so the list can be walked directly. Nothing is
    // sent yet; the desktop window's tick calls TryUpdate afterwards.
    for (SharerConnection* connection : connections_) connection->RenderedCursorChanged();
}

}  // namespace glimra
