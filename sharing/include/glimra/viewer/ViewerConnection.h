#pragma once

#include <memory>

#include "glimra/protocol/ViewerMessageHandler.h"

namespace glimra {

class ClientMessageReader;
class ClientMessageWriter;
class InterfaceInStream;
class InterfaceOutStream;
class RectDecoder;
class StreamTransport;

// The viewer's end of the protocol: the greeting, ClientInit and ServerInit,
// then one sharer message per step.
class ViewerConnection : public ViewerMessageHandler {
public:
    enum State { kUninitialised = 0, kProtocolVersion = 1, kInitialisation = 2, kNormal = 3 };

    explicit ViewerConnection(StreamTransport& transport);
    ~ViewerConnection() override;
    ViewerConnection(const ViewerConnection&) = delete;
    ViewerConnection& operator=(const ViewerConnection&) = delete;

    // Opens the streams over the display handle, announces cursor shapes and
    // desktop-size changes, and starts the protocol. Always true.
    bool Initialise(unsigned long handle);
    // One step by state; waits for the bytes it needs.
    void ProcessNextMessage();

    void ServerInit() override;
    // Called once the reader and writer exist, before ClientInit is sent.
    virtual void InitialisationStarted() {}

    State GetState() const { return state_; }
    InterfaceInStream* GetInStream() { return in_.get(); }
    ClientMessageWriter* Writer() { return writer_.get(); }
    ClientMessageReader* Reader() { return reader_.get(); }

protected:
    // The decoder of the viewer's pixel encoding, given to the reader.
    virtual std::unique_ptr<RectDecoder> CreateDecoder();

    bool shared_ = false;

private:
    void ProcessVersion();
    void BeginInitialisation();

    StreamTransport& transport_;
    std::unique_ptr<InterfaceInStream> in_;
    std::unique_ptr<InterfaceOutStream> out_;
    std::unique_ptr<ClientMessageReader> reader_;
    std::unique_ptr<ClientMessageWriter> writer_;
    State state_ = kUninitialised;
};

}  // namespace glimra
