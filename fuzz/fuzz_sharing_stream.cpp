// Feeds arbitrary bytes to either end of a sharing stream: the sharer's reader
// of viewer messages (arriving in pieces of varying size) or the viewer's
// reader of sharer messages (with an inflating rectangle decoder). Every
// outcome must be a handled message or one of the library's two exceptions.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "glimra/interface/CriticalException.h"
#include "glimra/interface/GlimraException.h"
#include "glimra/pixels/PixelFormat.h"
#include "glimra/protocol/InterfaceInStream.h"
#include "glimra/protocol/InterfaceOutStream.h"
#include "glimra/protocol/RectDecoder.h"
#include "glimra/protocol/ServerConnection.h"
#include "glimra/protocol/ZlibInStream.h"
#include "glimra/testing/MemoryTransport.h"
#include "glimra/viewer/ViewerConnection.h"

using namespace glimra;

namespace {

constexpr unsigned long kHandle = 1;

class Sharer : public ServerConnection {
public:
    explicit Sharer(MemoryTransport& transport)
    {
        SetStreams(std::make_unique<InterfaceInStream>(transport, kHandle),
                   std::make_unique<InterfaceOutStream>(transport, kHandle));
    }
    void InitialisationStarted() override
    {
        params_.width = 1024;
        params_.height = 768;
        params_.pixelFormat = PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0);
        params_.name = "fuzz";
    }
};

// Inflates a rectangle's payload as a pixel decoder would, reading at most one
// byte per pixel of it, and leaves the stream at the next message.
class InflatingDecoder : public RectDecoder {
public:
    explicit InflatingDecoder(InStream& in) : in_(in) {}
    void ReadRect(const Rect& rect, ViewerMessageHandler&) override
    {
        uint32_t length = in_.ReadU32();
        zlib_.SetSource(&in_, length);
        size_t wanted = std::min<size_t>(size_t(rect.Width()) * size_t(rect.Height()), 65536);
        while (wanted > 0) {
            size_t n = zlib_.Check(1, wanted, true);
            zlib_.Advance(n);
            wanted -= n;
        }
        zlib_.Reset();
    }

private:
    InStream& in_;
    ZlibInStream zlib_;
};

class Viewer : public ViewerConnection {
public:
    using ViewerConnection::ViewerConnection;
    void SetColourMapEntries(int, int, const uint16_t*) override {}

protected:
    std::unique_ptr<RectDecoder> CreateDecoder() override { return std::make_unique<InflatingDecoder>(*GetInStream()); }
};

void RunSharer(const uint8_t* data, size_t size, size_t piece)
{
    MemoryTransport transport;
    Sharer sharer(transport);
    sharer.InitialiseProtocol();
    for (size_t offset = 0; offset < size; offset += piece) {
        transport.Deliver(kHandle, data + offset, std::min(piece, size - offset));
        while (sharer.ProcessIncoming()) {
        }
        transport.TakeSent(kHandle);
        piece = piece * 3 % 61 + 1;
    }
}

void RunViewer(const uint8_t* data, size_t size)
{
    MemoryTransport transport;
    Viewer viewer(transport);
    viewer.Initialise(kHandle);
    transport.Deliver(kHandle, data, size);
    // Each step consumes bytes, and a step that needs more than arrived ends
    // with an exception, so the loop ends.
    for (;;) viewer.ProcessNextMessage();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    bool viewerSide = data[0] & 1;
    size_t piece = data[1] % 32 + 1;
    try {
        if (viewerSide) RunViewer(data + 2, size - 2);
        else RunSharer(data + 2, size - 2, piece);
    } catch (const GlimraException&) {
    } catch (const CriticalException&) {
    }
    return 0;
}
