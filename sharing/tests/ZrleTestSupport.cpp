/*
 * Plays both ends of a remote-desktop session in memory, so tests can inspect the bytes that pass
 * between them. The sharer side writes messages into a buffer that is copied out and emptied on
 * each take; the viewer side reads those bytes through a memory transport and paints what it
 * decodes into a frame. Both sides keep their state from one update to the next, so a viewer has
 * to get the bytes in the order they were written. The zlib helpers start a new stream on each
 * call, so Inflate fits only data from the beginning of a stream.
 */
#include "ZrleTestSupport.h"

#include <stdexcept>

#include <zlib.h>

#include "glimra/protocol/InterfaceInStream.h"
#include "glimra/protocol/StreamFormat.h"
#include "glimra/region/Region.h"

namespace glimra {

namespace {

constexpr unsigned long kDisplayHandle = 1;

}  // namespace

MemoryWriter::MemoryWriter(const PixelFormat& viewerFormat, int width, int height)
{
    params.width = width;
    params.height = height;
    params.pixelFormat = viewerFormat;
    params.name = "test";
    writer = std::make_unique<ServerMessageWriter>(params, out);
}

std::vector<uint8_t> MemoryWriter::Take()
{
    std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Length());
    out.Clear();
    return bytes;
}

std::vector<uint8_t> WriteUpdate(MemoryWriter& sharer, const UpdateInfo& update, ImageGetter& translator,
                                 Region* updated)
{
    Region sent;
    // The count goes out ahead of the rectangles, so it comes from the same update that WriteRects
    // then sends.
    sharer.writer->WriteFramebufferUpdateStart(sharer.writer->CountRects(update));
    sharer.writer->WriteRects(update, translator, updated != nullptr ? *updated : sent);
    sharer.writer->WriteFramebufferUpdateEnd();
    return sharer.Take();
}

PaintingViewer::PaintingViewer(const PixelFormat& format, int width, int height) : ViewerConnection(transport_)
{
    Initialise(kDisplayHandle);
    MemoryWriter sharer(format, width, height);
    sharer.out.WriteBytes(kGreeting, kGreetingLength);
    sharer.writer->WriteServerInit();
    Receive(sharer.Take());
    // Drops the viewer's own replies, so a test does not find start-up bytes on the transport.
    transport_.TakeSent(kDisplayHandle);
    if (GetState() != kNormal) throw std::logic_error("viewer did not start");
}

void PaintingViewer::Receive(const std::vector<uint8_t>& bytes)
{
    // The in-stream can still hold buffered messages once the transport is empty, so the loop
    // tests both.
    transport_.Deliver(kDisplayHandle, bytes);
    while (transport_.NumOfBytesToReceive(kDisplayHandle) > 0 || GetInStream()->DataAvailable()) ProcessNextMessage();
}

void PaintingViewer::SetDesktopSize(int width, int height)
{
    ViewerConnection::SetDesktopSize(width, height);
    frame.SetSize(width, height);
}

void PaintingViewer::SetPixelFormat(const PixelFormat& format)
{
    ViewerConnection::SetPixelFormat(format);
    frame.SetPixelFormat(format);
}

void PaintingViewer::SetColourMapEntries(int first, int count, const uint16_t*)
{
    colourMaps.push_back(std::to_string(first) + "+" + std::to_string(count));
}

void PaintingViewer::FillRect(const Rect& rect, uint32_t pixel)
{
    ++fills;
    frame.FillRect(rect, pixel);
}

void PaintingViewer::ImageRect(const Rect& rect, const void* pixels)
{
    ++images;
    frame.ImageRect(rect, pixels);
}

void PaintingViewer::CopyRect(const Rect& rect, int sourceX, int sourceY)
{
    // The call names a source corner but the frame takes an offset: target x 100 copied from
    // source x 120 gives -20.
    frame.CopyRect(rect, Point(rect.x1 - sourceX, rect.y1 - sourceY));
}

std::vector<uint8_t> PixelsOf(ImageGetter& getter, int width, int height, int bytesPerPixel)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(bytesPerPixel));
    getter.GetImage(pixels.data(), Rect(0, 0, width, height), 0);
    return pixels;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& compressed)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw std::runtime_error("inflateInit");
    std::vector<uint8_t> plain;
    uint8_t chunk[4096];
    zs.next_in = const_cast<Bytef*>(compressed.data());
    zs.avail_in = static_cast<uInt>(compressed.size());
    // A full chunk may leave output waiting inside zlib, so the loop goes round again even without
    // input; if nothing was left, Z_BUF_ERROR ends it.
    do {
        zs.next_out = chunk;
        zs.avail_out = sizeof(chunk);
        int result = inflate(&zs, Z_SYNC_FLUSH);
        if (result != Z_OK && result != Z_BUF_ERROR) throw std::runtime_error("inflate");
        plain.insert(plain.end(), chunk, zs.next_out);
        if (result == Z_BUF_ERROR) break;
    } while (zs.avail_in > 0 || zs.avail_out == 0);
    inflateEnd(&zs);
    return plain;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& plain)
{
    z_stream zs{};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
    std::vector<uint8_t> compressed(deflateBound(&zs, uLong(plain.size())) + 16);
    zs.next_in = const_cast<Bytef*>(plain.data());
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = compressed.data();
    zs.avail_out = static_cast<uInt>(compressed.size());
    // One call has to emit everything, which is why the buffer is sized up front and trimmed
    // afterwards.
    if (deflate(&zs, Z_SYNC_FLUSH) != Z_OK) throw std::runtime_error("deflate");
    compressed.erase(compressed.begin() + (zs.next_out - compressed.data()), compressed.end());
    deflateEnd(&zs);
    return compressed;
}

}  // namespace glimra
