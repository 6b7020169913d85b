#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "glimra/protocol/MemoryOutStream.h"
#include "glimra/protocol/ZlibOutStream.h"
#include "glimra/region/Rect.h"

namespace glimra {

class ImageGetter;
class ServerMessageWriter;

// Encodes rectangles of the sharer's frame, already in the viewer's pixel
// format, as ZRLE: 64 x 64 tiles, each raw, solid, packed palette, plain RLE
// or palette RLE by the smallest estimate, through one deflate stream that
// lives as long as the connection and is sync-flushed after every stripe of
// 64 rows.
class ZrleEncoder {
public:
    explicit ZrleEncoder(ServerMessageWriter& writer);
    ZrleEncoder(const ZrleEncoder&) = delete;
    ZrleEncoder& operator=(const ZrleEncoder&) = delete;

    // Writes one rectangle (header, length, compressed tiles) through the
    // writer. `actual` receives what was encoded: the whole rectangle, or its
    // top stripes when the rest would not fit (the result is then false). A
    // rectangle whose first stripe cannot fit raises the foundation exception
    // "ZRLE: not enough space for first line?" before anything is written.
    bool WriteRect(const Rect& rect, ImageGetter& getter, Rect& actual);

    // Worst-case compressed size of one stripe of a rectangle `width` pixels
    // wide with CPIXELs of `cpixelSize` bytes.
    static size_t StripeWorstCase(int width, size_t cpixelSize);
    // The widest rectangle whose first stripe fits.
    static int MaxRectWidth(size_t cpixelSize);

private:
    ServerMessageWriter& writer_;
    MemoryOutStream memory_;
    ZlibOutStream zlib_;
    std::vector<uint8_t> tileBytes_;
};

}  // namespace glimra
