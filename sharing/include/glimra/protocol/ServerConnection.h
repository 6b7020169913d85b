#pragma once

#include <memory>

#include "glimra/protocol/ServerMessageHandler.h"

namespace glimra {

class InStream;
class OutStream;
class ServerMessageReader;
class ServerMessageWriter;

// The sharer's end of the protocol with one viewer: the greeting, ClientInit
// answered by ServerInit, then the viewer's messages as handler calls.
class ServerConnection : public ServerMessageHandler {
public:
    enum Phase { kNotStarted = 0, kVersion = 1, kInitialisation = 2, kNormal = 3 };

    ServerConnection();
    ~ServerConnection() override;
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    void SetStreams(std::unique_ptr<InStream> in, std::unique_ptr<OutStream> out);
    // Sends the greeting; called once, right after the streams are set.
    void InitialiseProtocol();
    // Handles what the in-stream holds, by phase, without waiting for bytes.
    // Returns true when it completed a step (the greeting, ClientInit or one
    // message) and false when the rest of the step has not arrived yet. The
    // owner calls it again while it returns true and the in-stream reports
    // DataAvailable.
    bool ProcessIncoming();

    void ClientInit(bool shared) override;
    void SetPixelFormat(const PixelFormat& format) override;
    void FramebufferUpdateRequest(const Rect& rect, bool incremental) override;
    // Called once the reader and writer exist, before ClientInit is read; the
    // derived class fills in the framebuffer size, format and name there.
    virtual void InitialisationStarted() {}
    // Called when the viewer first asks for pixels while its format is
    // colour-mapped.
    virtual void ColourMapRequested() {}

    Phase GetPhase() const { return phase_; }
    InStream* GetInStream() { return in_.get(); }
    OutStream* GetOutStream() { return out_.get(); }
    ServerMessageWriter* Writer() { return writer_.get(); }

protected:
    bool colourMapSent_ = false;

private:
    void BeginInitialisation();

    std::unique_ptr<InStream> in_;
    std::unique_ptr<OutStream> out_;
    std::unique_ptr<ServerMessageReader> reader_;
    std::unique_ptr<ServerMessageWriter> writer_;
    Phase phase_ = kNotStarted;
};

}  // namespace glimra
