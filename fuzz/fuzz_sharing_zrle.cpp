// Feeds one ZRLE rectangle to a viewer that paints it into its frame. The
// input chooses the viewer's pixel format and the rectangle's size; the rest
// is either the decompressed tile data (compressed here, so that mutations
// reach the tile parser) or the rectangle's compressed payload as it stands.
// Every outcome must be painted pixels or one of the library's exceptions.
//
// Input: byte 0 = format (low 3 bits) and whether the rest is already
// compressed (bit 3); byte 1 = width - 1 (up to 150); byte 2 = height - 1.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "ctl/Exception.h"
#include "glimra/interface/CriticalException.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/OwnedPixelFrame.h"
#include "glimra/protocol/InterfaceInStream.h"
#include "glimra/protocol/MemoryOutStream.h"
#include "glimra/protocol/ProtocolParams.h"
#include "glimra/protocol/ServerMessageWriter.h"
#include "glimra/protocol/StreamFormat.h"
#include "glimra/testing/MemoryTransport.h"
#include "glimra/viewer/ViewerConnection.h"

using namespace glimra;

namespace {

constexpr unsigned long kHandle = 1;

const PixelFormat kFormats[] = {
    PixelFormat(8, 8, false, true, 7, 7, 3, 0, 3, 6),
    PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0),
    PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0),
    PixelFormat(32, 24, false, true, 255, 255, 255, 24, 16, 8),
    PixelFormat(32, 30, false, true, 1023, 1023, 1023, 22, 12, 2),
    PixelFormat(32, 24, true, true, 255, 255, 255, 24, 16, 8),
    PixelFormat(16, 16, true, true, 31, 63, 31, 11, 5, 0),
    PixelFormat(8, 8, false, false, 0, 0, 0, 0, 0, 0),
};

class PaintingViewer : public ViewerConnection {
public:
    explicit PaintingViewer(MemoryTransport& transport) : ViewerConnection(transport) {}
    void SetDesktopSize(int width, int height) override
    {
        ViewerConnection::SetDesktopSize(width, height);
        frame.SetSize(width, height);
    }
    void SetPixelFormat(const PixelFormat& format) override
    {
        ViewerConnection::SetPixelFormat(format);
        frame.SetPixelFormat(format);
    }
    void SetColourMapEntries(int, int, const uint16_t*) override {}
    void FillRect(const Rect& rect, uint32_t pixel) override { frame.FillRect(rect, pixel); }
    void ImageRect(const Rect& rect, const void* pixels) override { frame.ImageRect(rect, pixels); }

    OwnedPixelFrame frame;
};

std::vector<uint8_t> Compress(const uint8_t* data, size_t size)
{
    z_stream zs{};
    deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    std::vector<uint8_t> out(deflateBound(&zs, uLong(size)) + 16);
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = uInt(size);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_SYNC_FLUSH);
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return out;
}

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const PixelFormat& format = kFormats[data[0] & 7];
    const bool compressed = (data[0] & 8) != 0;
    const uint32_t width = data[1] % 150 + 1, height = data[2] % 150 + 1;
    std::vector<uint8_t> payload =
        compressed ? std::vector<uint8_t>(data + 3, data + size) : Compress(data + 3, size - 3);

    MemoryTransport transport;
    PaintingViewer viewer(transport);
    viewer.Initialise(kHandle);
    {
        ProtocolParams params;
        params.width = 150;
        params.height = 150;
        params.pixelFormat = format;
        MemoryOutStream out;
        ServerMessageWriter writer(params, out);
        out.WriteBytes(kGreeting, kGreetingLength);
        writer.WriteServerInit();
        transport.Deliver(kHandle, out.Data(), out.Length());
    }
    std::vector<uint8_t> update = {0, 0, 0, 1};
    Put16(update, 0);
    Put16(update, 0);
    Put16(update, width);
    Put16(update, height);
    update.insert(update.end(), {0, 0, 0, 16});
    Put16(update, uint32_t(payload.size() >> 16));
    Put16(update, uint32_t(payload.size()));
    update.insert(update.end(), payload.begin(), payload.end());
    transport.Deliver(kHandle, update);
    try {
        for (int step = 0; step < 4; ++step) viewer.ProcessNextMessage();
    } catch (const GlimraException&) {
    } catch (const CriticalException&) {
    }
    return 0;
}
