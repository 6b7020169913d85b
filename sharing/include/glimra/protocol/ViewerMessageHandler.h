#pragma once

#include <cstddef>
#include <cstdint>

#include "glimra/protocol/ProtocolParams.h"
#include "glimra/region/Rect.h"

namespace glimra {

// What the viewer does with each message of the sharer. The defaults keep the
// protocol parameters up to date; ServerInit and colour maps must be handled
// by the viewer itself.
class ViewerMessageHandler {
public:
    virtual ~ViewerMessageHandler() = default;

    virtual void SetDesktopSize(int width, int height);
    // `pixels` holds width x height pixels in the viewer's format, `mask`
    // height rows of (width + 7) / 8 bytes.
    virtual void SetCursor(const Point& /*hotspot*/, int /*width*/, int /*height*/, const uint8_t* /*pixels*/,
                           const uint8_t* /*mask*/) {}
    virtual void SetPixelFormat(const PixelFormat& format) { params_.SetPixelFormat(format); }
    virtual void SetName(const char* name) { params_.name = name; }
    virtual void ServerInit();
    virtual void FramebufferUpdateStart() {}
    virtual void FramebufferUpdateEnd() {}
    virtual void BeginRect(const Rect& /*rect*/, int /*encoding*/) {}
    virtual void EndRect(const Rect& /*rect*/, int /*encoding*/) {}
    // `rgb` holds count triples of 16-bit red, green and blue.
    virtual void SetColourMapEntries(int first, int count, const uint16_t* rgb);
    virtual void Bell() {}
    // `text` is NUL-terminated after its `length` bytes.
    virtual void ServerCutText(const char* /*text*/, size_t /*length*/) {}
    virtual void FillRect(const Rect& /*rect*/, uint32_t /*pixel*/) {}
    virtual void ImageRect(const Rect& /*rect*/, const void* /*pixels*/) {}
    virtual void CopyRect(const Rect& /*rect*/, int /*sourceX*/, int /*sourceY*/) {}

    ProtocolParams& Params() { return params_; }
    const ProtocolParams& Params() const { return params_; }

protected:
    ProtocolParams params_;
};

}  // namespace glimra
