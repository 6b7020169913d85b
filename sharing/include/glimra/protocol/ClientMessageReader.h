#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "glimra/region/Rect.h"

namespace glimra {

class InStream;
class RectDecoder;
class ViewerMessageHandler;

// Parses what the sharer sends and calls the viewer's handler. Reads wait for
// their bytes; each rectangle of an update is one step, so that the viewer can
// paint between rectangles.
class ClientMessageReader {
public:
    // `decoder` reads the pixel payload of every rectangle that is not a copy;
    // without one such a rectangle ends the connection.
    ClientMessageReader(ViewerMessageHandler& handler, InStream& in, std::unique_ptr<RectDecoder> decoder = nullptr);
    virtual ~ClientMessageReader();

    virtual void ReadServerInit();
    // One step: a message, or one rectangle of the update being read.
    virtual void ReadMessage();

    // A buffer of at least `pixels` pixels of the viewer's format; it grows
    // but never shrinks, and its content is not kept when it grows.
    uint8_t* GetImageBuffer(size_t pixels);
    // Bits per pixel of the viewer's format.
    int Bpp() const;
    InStream& GetInStream() { return in_; }
    ViewerMessageHandler& Handler() { return handler_; }
    int RectanglesLeft() const { return rectanglesLeft_; }

protected:
    virtual void ReadSetColourMapEntries();
    virtual void ReadBell();
    virtual void ReadServerCutText();
    virtual void EndMessage() {}
    virtual void ReadRect(const Rect& rect, int encoding);
    virtual void ReadCopyRect(const Rect& rect);
    virtual void ReadSetCursor(const Point& hotspot, int width, int height);

private:
    ViewerMessageHandler& handler_;
    InStream& in_;
    std::unique_ptr<RectDecoder> decoder_;
    std::vector<uint8_t> imageBuffer_;
    int rectanglesLeft_ = 0;
};

}  // namespace glimra
