#pragma once

#include <cstddef>
#include <cstdint>

#include "glimra/protocol/ProtocolParams.h"
#include "glimra/region/Rect.h"

namespace glimra {

// What the sharer does with each message of a viewer. The defaults keep the
// protocol parameters up to date and do nothing else.
class ServerMessageHandler {
public:
    virtual ~ServerMessageHandler() = default;

    virtual void ClientInit(bool /*shared*/) {}
    virtual void SetPixelFormat(const PixelFormat& format) { params_.SetPixelFormat(format); }
    virtual void SetEncodings(int count, const int32_t* encodings)
    {
        params_.SetEncodings(count, encodings);
        EncodingsChanged();
    }
    virtual void FramebufferUpdateRequest(const Rect& /*rect*/, bool /*incremental*/) {}
    virtual void KeyEvent(uint32_t /*key*/, bool /*down*/) {}
    virtual void PointerEvent(int /*x*/, int /*y*/, int /*buttonMask*/) {}
    // `text` is NUL-terminated after its `length` bytes.
    virtual void ClientCutText(const char* /*text*/, size_t /*length*/) {}
    virtual void EncodingsChanged() {}

    ProtocolParams& Params() { return params_; }
    const ProtocolParams& Params() const { return params_; }

protected:
    ProtocolParams params_;
};

}  // namespace glimra
