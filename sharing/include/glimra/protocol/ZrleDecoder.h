#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "glimra/protocol/RectDecoder.h"
#include "glimra/protocol/ZlibInStream.h"
#include "glimra/protocol/ZrleVariant.h"

namespace glimra {

class InStream;

// Reads ZRLE rectangles from the viewer's in-stream through one inflate
// stream that lives as long as the connection, and hands each tile to the
// handler: a solid tile as a fill, every other as an image. Every run length,
// palette index and packed row is checked against its tile, so a malformed
// rectangle ends the connection instead of writing outside the tile.
class ZrleDecoder : public RectDecoder {
public:
    explicit ZrleDecoder(InStream& in);

    void ReadRect(const Rect& rect, ViewerMessageHandler& handler) override;

private:
    void ReadTile(const Rect& tile, ViewerMessageHandler& handler);
    // Reads one CPIXEL into the memory form of a pixel.
    void ReadCPixel(uint8_t* pixel);
    // Reads a run length and refuses one longer than `left` pixels.
    size_t ReadRunLength(size_t left);
    void ReadPackedRows(int width, int height, int paletteSize);

    InStream& in_;
    ZlibInStream zlib_;
    ZrleVariant variant_ = ZrleVariant::k8;
    size_t pixelBytes_ = 1;
    size_t cpixelSize_ = 1;
    size_t cpixelOffset_ = 0;
    std::vector<uint8_t> palette_;
    std::vector<uint8_t> tile_;
};

}  // namespace glimra
