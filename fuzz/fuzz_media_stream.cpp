// Feeds a media stream's reassembly and frame handling arbitrary bytes from
// the media server, after the hello, in pieces as a socket's reads are.
// Streams 1 and 3 hand RTP packets to a relay that touches every byte it is
// given; stream 5 hands its pieces to the sharing glue. With a key the
// payloads are deciphered first. The stream must end cleanly after. The
// stream has no worker: this thread plays its part (see FuzzWorker.h).
//
// The first byte picks the stream (low two bits: 1, 3, 5, 5) and whether it
// has a key (bit 2); the second the read size (0: everything at once); the
// rest is the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzKeys.h"
#include "FuzzWorker.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/SecurityCodec.h"
#include "ctl/XMLDocument.h"
#include "h323/RTPFrame.h"
#include "jobs/Job.h"
#include "media/ApplicationSharing.h"
#include "media/MediaServerDataConnection.h"

namespace {

// A stream key in the session record's form: Base64 of the wire form wrapped
// for the engine's own exchange key.
ctl::String MakeKey()
{
    ctl::SecurityCodec server;
    ctl::MemoryBuffer own, wrapped;
    if (!ctl::SecurityCodec::ExportExchangeKey(own) || !server.ImportKey(own, 1) ||
        !server.GenerateSessionKey(ctl::CALG_RC4, 1) || !server.ExportSessionKey(wrapped))
        std::abort();
    ctl::XMLDocument document;
    document.SetValue("SK", wrapped);
    ctl::String text;
    document.GetValue("SK", text);
    return text;
}

// The relay's side: every packet is read whole, and the close is noted.
class Relay final : public MediaStreamOwner {
public:
    void SendVoiceToClient(rtp::RTPFrame& frame) override { Touch(frame); }
    void SendVideoToClient(rtp::RTPFrame& frame) override { Touch(frame); }
    void OnStreamClosed(std::int32_t, MediaServerDataConnection*) override { closed = true; }

    unsigned sum = 0;
    bool closed = false;

private:
    void Touch(const rtp::RTPFrame& frame)
    {
        if (frame.PacketSize() > frame.capacity)
            std::abort();
        for (std::uint32_t i = 0; i < frame.PacketSize(); ++i)
            sum += frame.bytes[i];
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::OpenTestKeys();
    cxa::ApplicationSharing::Instance().SetDataSink([](const std::uint8_t* bytes, std::uint32_t length) {
        volatile unsigned sum = 0;
        for (std::uint32_t i = 0; i < length; ++i)
            sum = sum + bytes[i];
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ctl::String key = MakeKey();
    if (size < 2)
        return 0;
    constexpr std::int32_t Streams[] = {eCTVoiceIn, eCTVideoIn, eCTData, eCTData};
    const std::int32_t number = Streams[data[0] & 3];
    const bool keyed = (data[0] & 4) != 0;
    const std::uint8_t* bytes = data + 2;
    const std::size_t length = size - 2;
    const std::size_t step = data[1] == 0 ? (length == 0 ? 1 : length) : data[1];

    corvex::NetworkConnection::WithoutWorkers here;
    Relay relay;
    const ctl::GlobalUniqueId conference{}, session{};
    auto* stream = new MediaServerDataConnection(&relay, keyed ? key : ctl::String(), conference, session, number);
    if (stream->KeyFailed())
        std::abort();
    for (std::size_t at = 0; at < length; at += step) {
        const std::size_t piece = step < length - at ? step : length - at;
        stream->Reassemble(bytes + at, static_cast<std::uint32_t>(piece));
    }
    // The peer's close, after everything it sent; a bad frame may have closed
    // the stream already.
    stream->Queue().Push(&corvex::DisconnectJob::Instance());
    fuzzing::RunUntilClosed(stream);
    if (!relay.closed)
        std::abort();
    return 0;
}
