#pragma once

#include <cstddef>
#include <cstdint>

#include "glimra/region/Rect.h"

namespace glimra {

class OutStream;
class PixelFormat;
class ProtocolParams;

// Writes ClientInit and the messages the viewer sends. Every message is
// flushed at its end.
class ClientMessageWriter {
public:
    ClientMessageWriter(ProtocolParams& params, OutStream& out);
    virtual ~ClientMessageWriter() = default;

    virtual void WriteClientInit(bool shared);
    virtual void WriteSetPixelFormat(const PixelFormat& format);
    // The cursor and desktop-size pseudo-encodings when the parameters
    // announce them, then `preferredEncoding`, then CopyRect when allowed.
    virtual void WriteSetEncodings(int preferredEncoding, bool useCopyRect);
    virtual void WriteSetEncodings(int count, const int32_t* encodings);
    virtual void WriteFramebufferUpdateRequest(const Rect& rect, bool incremental);
    virtual void WriteKeyEvent(uint32_t key, bool down);
    // The position is clamped into the framebuffer first.
    virtual void WritePointerEvent(int x, int y, int buttonMask);
    virtual void WriteClientCutText(const char* text, size_t length);
    virtual void StartMessage(uint8_t type);
    virtual void EndMessage();
    virtual void SetOutStream(OutStream& out) { out_ = &out; }

protected:
    ProtocolParams& params_;
    OutStream* out_;
};

}  // namespace glimra
