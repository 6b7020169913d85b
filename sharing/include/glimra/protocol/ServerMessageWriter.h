#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "glimra/region/Rect.h"

namespace glimra {

class ColourMap;
class CursorCallback;
class ImageGetter;
class OutStream;
class ProtocolParams;
class Region;
class ZrleEncoder;
struct UpdateInfo;

// Writes what the sharer sends to one viewer: ServerInit, framebuffer updates
// with copy and ZRLE rectangles and the cursor and desktop-size
// pseudo-rectangles, colour maps, bell and cut text. Every message is flushed
// at its end, so each leaves as soon as it is complete.
class ServerMessageWriter {
public:
    ServerMessageWriter(ProtocolParams& params, OutStream& out);
    virtual ~ServerMessageWriter();
    ServerMessageWriter(const ServerMessageWriter&) = delete;
    ServerMessageWriter& operator=(const ServerMessageWriter&) = delete;

    // Framebuffer size, pixel format and desktop name from the parameters.
    virtual void WriteServerInit();
    // Entries first .. first + count - 1 of the colour map.
    virtual void WriteSetColourMapEntries(int first, int count, ColourMap& colourMap);
    virtual void WriteBell();
    virtual void WriteServerCutText(const char* text, size_t length);
    // Marks the parameters' size to be sent at the start of the next update;
    // false (and nothing marked) when the viewer did not list the
    // desktop-size pseudo-encoding.
    virtual bool WriteSetDesktopSize();
    // The object that writes the cursor at the start of the next update.
    virtual void SetCursorCallback(CursorCallback* callback);
    // The cursor pseudo-rectangle: pixels in the viewer's format, then the
    // mask. Writes only from inside the pending callback of a viewer that
    // listed the cursor pseudo-encoding.
    virtual void WriteSetCursor(int width, int height, int hotX, int hotY, const void* pixels, const void* mask);
    // True when a cursor or a desktop size waits for the next update.
    virtual bool NeedFakeUpdate() const;
    // Writes the update's copies, then its changed rectangles; `updated`
    // receives what was really sent. A changed rectangle wider than ZRLE can
    // take is written as pieces side by side (CountRects counts them); the
    // part of a rectangle the encoder cut off stays out of `updated`.
    virtual void WriteRects(const UpdateInfo& update, ImageGetter& translator, Region& updated);
    // The update header: `count` rectangles of the caller and the pending
    // pseudo-rectangles, which are written at once.
    virtual void WriteFramebufferUpdateStart(int count);
    virtual void WriteFramebufferUpdateEnd();
    virtual bool WriteRect(const Rect& rect, int encoding, ImageGetter& translator, Rect& actual);
    // With the parameters' current encoding; true when the whole rectangle
    // went out, false when `actual` is only its top part.
    virtual bool WriteRect(const Rect& rect, ImageGetter& translator, Rect& actual);
    virtual void WriteCopyRect(const Rect& rect, int sourceX, int sourceY);
    virtual void StartRect(const Rect& rect, int encoding);
    virtual void EndRect() {}
    virtual void SetOutStream(OutStream& out) { out_ = &out; }
    virtual void StartMessage(uint8_t type);
    virtual void EndMessage();

    // The number of rectangles WriteRects writes for an update.
    int CountRects(const UpdateInfo& update) const;
    // A buffer of at least `pixels` pixels of the viewer's format; it grows
    // but never shrinks, and its content is not kept when it grows.
    uint8_t* GetImageBuffer(size_t pixels);
    // Bits per pixel of the viewer's format.
    int Bpp() const;
    ProtocolParams& Params() { return params_; }
    OutStream& GetOutStream() { return *out_; }

protected:
    ProtocolParams& params_;
    OutStream* out_;

private:
    // The changed rectangles in writing order, wide ones cut into pieces.
    std::vector<Rect> ChangedRects(const UpdateInfo& update) const;

    std::unique_ptr<ZrleEncoder> encoder_;
    std::vector<uint8_t> imageBuffer_;
    CursorCallback* pendingCursor_ = nullptr;
    bool desktopSizePending_ = false;
};

}  // namespace glimra
