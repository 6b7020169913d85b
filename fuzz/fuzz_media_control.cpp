// Feeds a media server's messages to a control connection whose key exchange
// is done: each message is framed and ciphered with the session key as the
// server would, and the stream is read in pieces, as a socket's reads are.
// Every handler (session grant, sharing answers and events, a second key
// exchange) runs on whatever the bodies hold, with a media control, its
// exchange and a recording endpoint behind them; the connection must end
// cleanly after. The connection has no worker: this thread plays its part
// (see FuzzWorker.h).
//
// The first byte picks the read size (0: the whole stream at once); the rest
// are message bodies (what follows the 41-byte header: elements and the root's
// closing tag), separated by NUL bytes.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzKeys.h"
#include "FuzzWorker.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/SecurityCodec.h"
#include "corvex/jobs/Job.h"
#include "corvex/media/ApplicationSharing.h"
#include "corvex/media/MediaCenter.h"
#include "corvex/media/MediaExchange.h"
#include "corvex/media/testing/RecordingEndPoint.h"
#include "corvex/media/MediaServerControlConnection.h"
#include "corvex/servers/jx/Codec.h"
#include "corvex/servers/jx/ProtocolException.h"

namespace {

class Home final : public MediaCenter::Owner {
public:
    void OnMediaResult(bool, const ctl::GlobalUniqueId&) override {}
    void OnGlimraAnswer(ctl::XMLDocument* answer) override { delete answer; }
};

// The server's side of the session key, the wire form the connection
// imports it from, and the key's stream. Every block is ciphered from the
// key's start, so the server's cipher of n bytes is the XOR with the first n
// bytes of that stream, made once here.
struct SessionKey {
    SessionKey() : keyStream(protocol::Message::MaxLength, 0)
    {
        ctl::MemoryBuffer own;
        if (!ctl::SecurityCodec::ExportExchangeKey(own) || !server.ImportKey(own, 1) ||
            !server.GenerateSessionKey(ctl::CALG_RC4, 1) || !server.ExportSessionKey(wrapped) ||
            !server.EncryptBlock(keyStream.data(), static_cast<std::uint32_t>(keyStream.size())))
            std::abort();
    }
    ctl::SecurityCodec server;
    ctl::MemoryBuffer wrapped;
    std::vector<std::uint8_t> keyStream;
};

// One message as the server sends it once the session is keyed: the header
// and the rest are ciphered as a block each.
void AppendMessage(const SessionKey& key, const std::uint8_t* body, std::size_t length,
                   std::vector<std::uint8_t>& stream)
{
    constexpr char LeadIn[] = "<?xml version=\"1.0\" ?><VMXML><L>";
    const std::size_t total = protocol::Message::HeaderLength + length + 1;
    if (total > protocol::Message::MaxLength)
        return;
    char header[protocol::Message::HeaderLength + 1];
    std::snprintf(header, sizeof header, "%s%05u</L>", LeadIn, static_cast<unsigned>(total));
    for (std::size_t i = 0; i < protocol::Message::HeaderLength; ++i)
        stream.push_back(static_cast<std::uint8_t>(header[i] ^ key.keyStream[i]));
    for (std::size_t i = 0; i < length; ++i)
        stream.push_back(body[i] ^ key.keyStream[i]);
    stream.push_back(key.keyStream[length]);
}

// The session ciphers the key exchange leaves the connection with, made
// once: a cipher starts again from its key on every call, so one pair serves
// every input. Each input borrows them and gives back what still ciphers with
// that key; a pair that a second key exchange replaced is made again for the
// next input.
class SessionCiphers {
public:
    explicit SessionCiphers(const ctl::MemoryBuffer& key) : key_(key), probe_(Probe(*Import())) {}

    void Lend(MediaServerControlConnection& connection)
    {
        if (!receive_)
            receive_ = Import();
        if (!send_)
            send_ = Import();
        connection.SetCodecs(std::move(receive_), std::move(send_));
    }

    // Before the close, which drops the connection's ciphers.
    void TakeBack(MediaServerControlConnection& connection)
    {
        if (connection.receiveCodec && Probe(*connection.receiveCodec) == probe_)
            receive_ = std::move(connection.receiveCodec);
        if (connection.sendCodec && Probe(*connection.sendCodec) == probe_)
            send_ = std::move(connection.sendCodec);
    }

private:
    std::unique_ptr<ctl::SecurityCodec> Import() const
    {
        auto cipher = std::make_unique<ctl::SecurityCodec>();
        if (!cipher->ImportSessionKey(key_))
            std::abort();
        return cipher;
    }

    // The first bytes of the cipher's key stream.
    static std::array<std::uint8_t, 16> Probe(ctl::SecurityCodec& cipher)
    {
        std::array<std::uint8_t, 16> bytes{};
        if (!cipher.EncryptBlock(bytes.data(), static_cast<std::uint32_t>(bytes.size())))
            bytes.fill(0);
        return bytes;
    }

    ctl::MemoryBuffer key_;
    std::array<std::uint8_t, 16> probe_;
    std::unique_ptr<ctl::SecurityCodec> receive_;
    std::unique_ptr<ctl::SecurityCodec> send_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::OpenTestKeys();
    // A connected viewer waits before it is served; with no sharing running
    // here there is nobody to serve, and the wait would dwarf the input.
    cxa::ApplicationSharing::SetDisplayConnectDelay(std::chrono::milliseconds(0));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Kept to the process's end, never destroyed: exit must not tear down a
    // centre the process-wide sharing glue may already have outlived.
    static SessionKey* const key = new SessionKey;
    static SessionCiphers* const ciphers = new SessionCiphers(key->wrapped);
    static Home* const home = new Home;
    static MediaExchange* const exchange = new MediaExchange(std::make_unique<RecordingEndPoint>(true));
    static MediaCenter* const center = new MediaCenter(*home, exchange);
    if (size == 0)
        return 0;

    std::vector<std::uint8_t> stream;
    std::size_t start = 1;
    for (std::size_t at = 1; at <= size; ++at) {
        if (at == size || data[at] == 0) {
            AppendMessage(*key, data + start, at - start, stream);
            start = at + 1;
        }
    }
    const std::size_t step = data[0] == 0 ? (stream.empty() ? 1 : stream.size()) : data[0];

    // A session granted by one input is cleared before the next.
    exchange->Reset(false);
    exchange->OnCallFinished();
    RecordingEndPoint::Of(*exchange)->ClearRecord();

    corvex::NetworkConnection::WithoutWorkers here;
    auto link = std::make_shared<ControlLink>();
    link->owner = &center->Control();
    auto* connection = new MediaServerControlConnection(link);
    ciphers->Lend(*connection);
    try {
        for (std::size_t at = 0; at < stream.size(); at += step) {
            const std::size_t piece = step < stream.size() - at ? step : stream.size() - at;
            protocol::FeedBytes(connection, stream.data() + at, static_cast<std::uint32_t>(piece));
        }
    } catch (const protocol::ProtocolException&) {
        // A header that cannot be followed ends the stream, as it ends a read.
    }
    ciphers->TakeBack(*connection);
    // The peer's close, after everything it sent; a failure may have queued
    // the close already.
    connection->Queue().Push(&corvex::DisconnectJob::Instance());
    fuzzing::RunUntilClosed(connection);
    return 0;
}
