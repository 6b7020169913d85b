#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glimra {

class InStream;
class ServerMessageHandler;

// Parses what a viewer sends and calls the handler once per whole message.
//
// The sharer serves all its viewers from one thread, so the reader never waits
// for bytes: a message is taken from the stream only once its fixed part has
// arrived whole, and a variable part (an encoding list, a cut text) is
// collected across arrivals. A viewer that stops half-way through a message
// therefore holds up nobody else.
class ServerMessageReader {
public:
    ServerMessageReader(ServerMessageHandler& handler, InStream& in);
    virtual ~ServerMessageReader() = default;

    // Each returns true when it handled a whole message, false when the rest
    // of the message has not arrived yet.
    virtual bool ReadClientInit();
    virtual bool ReadMessage();

protected:
    // Each reads the fields after the type byte, which are all buffered.
    virtual void ReadSetPixelFormat();
    virtual void ReadSetEncodings();
    virtual void ReadFramebufferUpdateRequest();
    virtual void ReadKeyEvent();
    virtual void ReadPointerEvent();
    virtual void ReadClientCutText();
    // Called after the last field of a message and before the handler.
    virtual void EndMessage() {}

private:
    // A viewer message type: the bytes that follow the type byte before any
    // variable part, and the member that reads them.
    struct Layout {
        size_t fixedLength;
        void (ServerMessageReader::*read)();
    };
    // Null for the types not defined in this direction.
    static const Layout* FindLayout(uint8_t type);

    enum class Payload { None, Encodings, CutText, SkippedCutText };

    void StartPayload(Payload kind, size_t length);
    // Takes what has arrived of the variable part; true once it is complete
    // and handed on.
    bool ContinuePayload();

    ServerMessageHandler& handler_;
    InStream& in_;
    Payload payload_ = Payload::None;
    size_t payloadLeft_ = 0;
    std::vector<uint8_t> payloadBytes_;
};

}  // namespace glimra
