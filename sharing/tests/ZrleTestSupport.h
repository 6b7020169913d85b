#pragma once

// Helpers of the ZRLE and writer tests: a sharer-side writer over memory, a
// viewer that paints what it decodes into a frame, and zlib on its own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "glimra/capture/UpdateInfo.h"
#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/protocol/MemoryOutStream.h"
#include "glimra/protocol/ProtocolParams.h"
#include "glimra/protocol/ServerMessageWriter.h"
#include "glimra/testing/MemoryTransport.h"
#include "glimra/viewer/ViewerConnection.h"

namespace glimra {

// Formats of the five ZRLE pixel variants.
inline PixelFormat Format8() { return PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6); }
inline PixelFormat Format16() { return PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0); }
inline PixelFormat Format24A() { return PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0); }
inline PixelFormat Format24B() { return PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8); }
inline PixelFormat Format32Wide() { return PixelFormat(32, 30, false, true, 1023, 1023, 1023, 22, 12, 2); }

// The sharer's writer for one viewer, writing into memory.
struct MemoryWriter {
    explicit MemoryWriter(const PixelFormat& viewerFormat, int width = 1024, int height = 768);
    // Everything written so far, and empties the stream.
    std::vector<uint8_t> Take();

    ProtocolParams params;
    MemoryOutStream out;
    std::unique_ptr<ServerMessageWriter> writer;
};

// Writes one whole framebuffer update of the update's rectangles.
std::vector<uint8_t> WriteUpdate(MemoryWriter& sharer, const UpdateInfo& update, ImageGetter& translator,
                                 Region* updated = nullptr);

// A viewer that paints every decoded rectangle into its frame.
class PaintingViewer : public ViewerConnection {
public:
    // Opens the connection with a ServerInit of the given size and format.
    PaintingViewer(const PixelFormat& format, int width, int height);

    // Hands the bytes to the viewer and reads every whole message they hold.
    void Receive(const std::vector<uint8_t>& bytes);

    void SetDesktopSize(int width, int height) override;
    void SetPixelFormat(const PixelFormat& format) override;
    void SetColourMapEntries(int first, int count, const uint16_t* rgb) override;
    void FillRect(const Rect& rect, uint32_t pixel) override;
    void ImageRect(const Rect& rect, const void* pixels) override;
    void CopyRect(const Rect& rect, int sourceX, int sourceY) override;

    OwnedPixelFrame frame;
    std::vector<std::string> colourMaps;
    int fills = 0;
    int images = 0;

private:
    MemoryTransport transport_;
};

// All pixels of a frame, rows packed.
std::vector<uint8_t> PixelsOf(ImageGetter& getter, int width, int height, int bytesPerPixel);

// zlib on its own: a fresh stream each call, ended with a sync flush.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& compressed);
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& plain);

}  // namespace glimra
