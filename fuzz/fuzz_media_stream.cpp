// Feeds a media stream's reassembly and frame handling arbitrary bytes from
// the media server, after the hello, in pieces as a socket's reads are.
// Streams 1 and 3 hand RTP packets to a relay that touches every byte it is
// given; stream 5 hands its pieces to the sharing glue. With a key the
// payloads are deciphered first. Streams have no worker: this thread plays
// its part (see FuzzWorker.h).
//
// A stream without a key is opened for each input, and must end cleanly after
// it. Opening a stream with a key imports its ciphers (the own key pair read
// and an RSA unwrap each), which would cost far more than the input itself:
// so each stream with a key lives on from input to input. After each input
// the frame it has begun is completed with zeros, so that the next starts at
// a frame boundary as on a new stream (ciphers start again from the key on
// every frame); a stream that a bad frame closed ends cleanly and is opened
// again for the next.
//
// The first byte picks the stream (low two bits: 1, 3, 5, 5) and whether it
// has a key (bit 2); the second the read size (0: everything at once); the
// rest is the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzKeys.h"
#include "FuzzWorker.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/SecurityCodec.h"
#include "ctl/XMLDocument.h"
#include "h323/RTPFrame.h"
#include "corvex/jobs/Job.h"
#include "corvex/media/ApplicationSharing.h"
#include "corvex/media/MediaServerDataConnection.h"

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

// The bytes that complete the frame a stream has begun after the bytes given
// (all it was fed since its last frame boundary): zeros, after the missing
// high byte of a length field, chosen so that the length is valid. Empty at a
// boundary, and when a length below 2 has closed the stream.
std::vector<std::uint8_t> Completion(const std::uint8_t* bytes, std::size_t length)
{
    std::size_t at = 0;
    while (length - at >= 2) {
        const std::size_t frame = bytes[at] | bytes[at + 1] << 8;
        if (frame < 2)
            return {};
        if (length - at < frame)
            return std::vector<std::uint8_t>(frame - (length - at), 0);
        at += frame;
    }
    if (length - at == 0)
        return {};
    const std::uint8_t high = bytes[at] < 2 ? 1 : 0;
    std::vector<std::uint8_t> rest(bytes[at] + (high << 8) - 1, 0);
    rest[0] = high;
    return rest;
}

// A stream with its relay, which outlives it.
struct Opened {
    Relay relay;
    MediaServerDataConnection* stream = nullptr;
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
    // Kept to the process's end: the streams with a key, by stream number.
    static Opened* const keyedStreams = new Opened[6];
    Opened fresh;
    Opened& opened = keyed ? keyedStreams[number] : fresh;
    if (!opened.stream) {
        const ctl::GlobalUniqueId conference{}, session{};
        opened.relay.closed = false;
        opened.stream =
            new MediaServerDataConnection(&opened.relay, keyed ? key : ctl::String(), conference, session, number);
        if (opened.stream->KeyFailed())
            std::abort();
    }
    MediaServerDataConnection* const stream = opened.stream;
    for (std::size_t at = 0; at < length; at += step) {
        const std::size_t piece = step < length - at ? step : length - at;
        stream->Reassemble(bytes + at, static_cast<std::uint32_t>(piece));
    }
    if (keyed) {
        const std::vector<std::uint8_t> rest = Completion(bytes, length);
        if (!rest.empty())
            stream->Reassemble(rest.data(), static_cast<std::uint32_t>(rest.size()));
        // Nothing is queued unless a bad frame closed the stream.
        if (!fuzzing::RunQueued(stream))
            return 0;
    } else {
        // The peer's close, after everything it sent; a bad frame may have
        // closed the stream already.
        stream->Queue().Push(&corvex::DisconnectJob::Instance());
        fuzzing::RunUntilClosed(stream);
    }
    opened.stream = nullptr;
    if (!opened.relay.closed)
        std::abort();
    return 0;
}
