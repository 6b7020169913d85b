#pragma once

namespace glimra {

struct Rect;
class ViewerMessageHandler;

// Reads the pixel payload of one rectangle of a framebuffer update from the
// viewer's in-stream and hands its tiles to the handler. The viewer's message
// reader owns one for the connection's pixel encoding.
class RectDecoder {
public:
    virtual ~RectDecoder() = default;
    virtual void ReadRect(const Rect& rect, ViewerMessageHandler& handler) = 0;
};

}  // namespace glimra
