#pragma once

#include <cstdint>

class OutStream;
class ProtocolParams;

// Writes what the sharer sends to one viewer. Every message is flushed at its
// end, so each leaves as soon as it is complete.
class ServerMessageWriter {
public:
    ServerMessageWriter(ProtocolParams& params, OutStream& out);
    virtual ~ServerMessageWriter() = default;

    // Framebuffer size, pixel format and desktop name from the parameters.
    virtual void WriteServerInit();

    virtual void SetOutStream(OutStream& out) { out_ = &out; }
    virtual void StartMessage(uint8_t type);
    virtual void EndMessage();

protected:
    ProtocolParams& params_;
    OutStream* out_;
};
