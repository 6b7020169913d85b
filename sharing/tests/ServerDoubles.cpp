/*
 * Stands in for both ends of a sharing session. Change paints the desktop's frame, reports the
 * rectangle and asks the server for an update; grabs are counted in CountingFrame, and
 * DecodingViewer paints what it decodes into its own frame, so that Differences can compare the
 * two. Start, Resize and Change use server_ without a check, so it must be set before them.
 */
#include "ServerDoubles.h"

#include <chrono>
#include <cstring>

#include "glimra/protocol/InterfaceInStream.h"
#include "glimra/server/SharingServer.h"
#include "glimra/testing/DesktopContent.h"
#include "testbed/common/Patience.h"

namespace glimra {

void CountingFrame::GrabRegion(const Region& region)
{
    std::lock_guard guard(lock_);
    ++grabs_;
    lastGrab = Describe(region);
    grabbed_.notify_all();
}

bool CountingFrame::WaitForGrabs(int count)
{
    std::unique_lock guard(lock_);
    // The count runs from the frame's construction, not from this call, so grabs already made
    // satisfy it at once; false means the patience ran out first.
    return grabbed_.wait_for(guard, testbed::Patience, [&] { return grabs_ >= count; });
}

int CountingFrame::Grabs()
{
    std::lock_guard guard(lock_);
    return grabs_;
}

PaintedDesktop::PaintedDesktop(int width, int height, uint32_t seed)
    : frame(std::make_unique<CountingFrame>(width, height))
{
    PaintDesktopContent(*frame, seed);
}

void PaintedDesktop::Start()
{
    ++starts;
    server_->SetPixelBuffer(frame.get());
}

void PaintedDesktop::Stop()
{
    ++stops;
    // Without a server there is no buffer to withdraw, yet the stop is still counted.
    if (server_ != nullptr) server_->SetPixelBuffer(nullptr);
}

void PaintedDesktop::PointerEvent(int x, int y, int buttonMask)
{
    std::lock_guard guard(lock_);
    events_.push_back("pointer " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(buttonMask));
}

void PaintedDesktop::KeyEvent(uint32_t keysym, bool down)
{
    std::lock_guard guard(lock_);
    char text[32];
    std::snprintf(text, sizeof text, "key %04x %s", keysym, down ? "down" : "up");
    events_.push_back(text);
}

void PaintedDesktop::RequestUpdate()
{
    ++updateRequests;
}

void PaintedDesktop::GetFbSize(int& width, int& height)
{
    width = frame->Width();
    height = frame->Height();
}

void PaintedDesktop::Resize(int width, int height)
{
    auto next = std::make_unique<CountingFrame>(width, height);
    PaintDesktopContent(*next, 2);
    // The server gets the new frame while the old one still exists; the move below destroys the
    // old one, which the server must no longer point at.
    server_->SetPixelBuffer(next.get());
    frame = std::move(next);
}

void PaintedDesktop::Change(const Rect& rect, uint32_t pixel)
{
    frame->FillRect(rect, pixel);
    server_->AddChanged(Region(rect));
    server_->TryUpdate();
}

std::vector<std::string> PaintedDesktop::Events()
{
    std::lock_guard guard(lock_);
    return events_;
}

void DecodingViewer::SetDesktopSize(int width, int height)
{
    RecordingViewer::SetDesktopSize(width, height);
    frame.SetSize(width, height);
    frame.FillRect(Rect(0, 0, width, height), 0);
}

void DecodingViewer::FillRect(const Rect& rect, uint32_t pixel)
{
    frame.FillRect(rect, pixel);
}

void DecodingViewer::ImageRect(const Rect& rect, const void* pixels)
{
    frame.ImageRect(rect, pixels);
}

void DecodingViewer::CopyRect(const Rect& rect, int sourceX, int sourceY)
{
    RecordingViewer::CopyRect(rect, sourceX, sourceY);
    // The frame wants the offset from source to destination: a rectangle at x 50 copied from x 45
    // gives 5.
    frame.CopyRect(rect, Point(rect.x1 - sourceX, rect.y1 - sourceY));
}

// Checks for a single byte without waiting, then handles a whole message, and ends once nothing is
// left to read.
void DecodingViewer::Drain()
{
    while (GetInStream()->Check(1, 1, false) != 0) ProcessNextMessage();
}

int DecodingViewer::Differences(const PixelFrame& painted, const Rect& rect) const
{
    // Right and bottom edges are exclusive, and all four bytes of a pixel are compared, so `rect`
    // must lie inside both frames.
    int differing = 0;
    for (int y = rect.y1; y < rect.y2; ++y)
        for (int x = rect.x1; x < rect.x2; ++x)
            if (std::memcmp(painted.PixelAt(x, y), frame.PixelAt(x, y), 4) != 0) ++differing;
    return differing;
}

std::vector<std::string> DecodingViewer::Rects() const
{
    std::vector<std::string> rects;
    for (const std::string& call : calls)
        if (call.rfind("BeginRect", 0) == 0 || call.rfind("CopyRect", 0) == 0) rects.push_back(call);
    return rects;
}

}  // namespace glimra
