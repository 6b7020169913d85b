#pragma once

// A painted desktop and painting viewers for the sharing server's tests: the
// desktop's frame is memory the test paints; each viewer decodes what it
// receives into a frame of its own.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ProtocolDoubles.h"
#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/server/Desktop.h"

namespace glimra {

// A frame of memory that counts the server's grabs.
class CountingFrame : public OwnedPixelFrame {
public:
    CountingFrame(int width, int height) : OwnedPixelFrame(Format32(), width, height) {}
    void GrabRegion(const Region& region) override;
    // Waits (at most 10 s) until the frame was grabbed `count` times.
    bool WaitForGrabs(int count);
    int Grabs();
    std::string lastGrab;

private:
    std::mutex lock_;
    std::condition_variable grabbed_;
    int grabs_ = 0;
};

// A desktop whose frame is painted by the test; its input is recorded.
class PaintedDesktop : public Desktop {
public:
    PaintedDesktop(int width, int height, uint32_t seed = 1);
    void Start() override;
    void Stop() override;
    void PointerEvent(int x, int y, int buttonMask) override;
    void KeyEvent(uint32_t keysym, bool down) override;
    void RequestUpdate() override;
    void GetFbSize(int& width, int& height) override;
    // Replaces the frame by one of another size, as a display-mode change.
    void Resize(int width, int height);
    // Paints a rectangle and reports it to the server as changed.
    void Change(const Rect& rect, uint32_t pixel);
    std::vector<std::string> Events();

    std::unique_ptr<CountingFrame> frame;
    int starts = 0;
    int stops = 0;
    int updateRequests = 0;

private:
    std::mutex lock_;
    std::vector<std::string> events_;
};

// A viewer that paints the rectangles it decodes into its own frame.
class DecodingViewer : public RecordingViewer {
public:
    DecodingViewer(StreamTransport& transport, bool shared) : RecordingViewer(transport), sharedAccess_(shared) {}
    void InitialisationStarted() override { shared_ = sharedAccess_; }
    void SetDesktopSize(int width, int height) override;
    void FillRect(const Rect& rect, uint32_t pixel) override;
    void ImageRect(const Rect& rect, const void* pixels) override;
    void CopyRect(const Rect& rect, int sourceX, int sourceY) override;
    // Handles every message that has arrived.
    void Drain();
    // Pixels of the painted frame that differ from the viewer's in `rect`.
    int Differences(const PixelFrame& painted, const Rect& rect) const;
    // The rectangles of the updates as "BeginRect ..." lines.
    std::vector<std::string> Rects() const;

    OwnedPixelFrame frame{Format32(), 0, 0};

private:
    bool sharedAccess_;
};

}  // namespace glimra
