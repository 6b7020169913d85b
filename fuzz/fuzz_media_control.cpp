// Feeds a media server's messages to a control connection whose key exchange
// is done: each message is framed and ciphered with the session key as the
// server would, and the stream is read on the connection's own worker in
// pieces, as a socket's reads are. Every handler (session grant, sharing
// answers and events, a second key exchange) runs on whatever the bodies hold,
// with a media control, its exchange and a recording endpoint behind them; the
// connection must end cleanly after.
//
// The first byte picks the read size (0: the whole stream at once); the rest
// are message bodies (what follows the 41-byte header: elements and the root's
// closing tag), separated by NUL bytes.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "FuzzKeys.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/SecurityCodec.h"
#include "jobs/Job.h"
#include "jobs/ProcessJob.h"
#include "media/MediaCenter.h"
#include "media/MediaExchange.h"
#include "media/MediaServerControlConnection.h"
#include "servers/jx/Codec.h"
#include "servers/jx/ProtocolException.h"

namespace {

class Home final : public MediaCenter::Owner {
public:
    void OnMediaResult(bool, const ctl::GlobalUniqueId&) override {}
    void OnGlimraAnswer(ctl::XMLDocument* answer) override { delete answer; }
};

// The server's side of the session key, and the wire form the connection
// imports it from.
struct SessionKey {
    SessionKey()
    {
        ctl::MemoryBuffer own;
        if (!ctl::SecurityCodec::ExportExchangeKey(own) || !server.ImportKey(own, 1) ||
            !server.GenerateSessionKey(ctl::CALG_RC4, 1) || !server.ExportSessionKey(wrapped))
            std::abort();
    }
    ctl::SecurityCodec server;
    ctl::MemoryBuffer wrapped;
};

// One message as the server sends it once the session is keyed.
void AppendMessage(ctl::SecurityCodec& cipher, const std::uint8_t* body, std::size_t length,
                   std::vector<std::uint8_t>& stream)
{
    constexpr char LeadIn[] = "<?xml version=\"1.0\" ?><VMXML><L>";
    const std::size_t total = protocol::Message::HeaderLength + length + 1;
    if (total > protocol::Message::MaxLength)
        return;
    char header[protocol::Message::HeaderLength + 1];
    std::snprintf(header, sizeof header, "%s%05u</L>", LeadIn, static_cast<unsigned>(total));
    std::vector<std::uint8_t> message(header, header + protocol::Message::HeaderLength);
    message.insert(message.end(), body, body + length);
    message.push_back(0);
    cipher.EncryptBlock(message.data(), protocol::Message::HeaderLength);
    cipher.EncryptBlock(message.data() + protocol::Message::HeaderLength,
                        static_cast<std::uint32_t>(message.size() - protocol::Message::HeaderLength));
    stream.insert(stream.end(), message.begin(), message.end());
}

// Set once the jobs queued before its job have run.
class Done {
public:
    void Set()
    {
        std::lock_guard<std::mutex> guard(lock_);
        done_ = true;
        changed_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return done_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;
};

// The worker deletes the job after it ran, so it shares what it sets.
class DoneJob final : public corvex::Job {
public:
    explicit DoneJob(std::shared_ptr<Done> done) : done_(std::move(done)) {}
    void Execute(corvex::ProcessJob&) override { done_->Set(); }
    bool IsDisposable() const override { return true; }

private:
    std::shared_ptr<Done> done_;
};

// The stream, fed on the connection's worker: the session ciphers go in
// first, as the key exchange leaves them.
class FeedJob final : public corvex::Job {
public:
    FeedJob(std::vector<std::uint8_t> stream, std::size_t step, const ctl::MemoryBuffer& key,
            std::shared_ptr<Done> done)
        : stream_(std::move(stream)), step_(step), key_(key), done_(std::move(done))
    {
    }

    void Execute(corvex::ProcessJob& worker) override
    {
        auto& connection = static_cast<MediaServerControlConnection&>(worker.Connection());
        auto receive = std::make_unique<ctl::SecurityCodec>();
        auto send = std::make_unique<ctl::SecurityCodec>();
        if (!receive->ImportSessionKey(key_) || !send->ImportSessionKey(key_))
            std::abort();
        connection.SetCodecs(std::move(receive), std::move(send));
        try {
            for (std::size_t at = 0; at < stream_.size(); at += step_) {
                const std::size_t piece = step_ < stream_.size() - at ? step_ : stream_.size() - at;
                protocol::FeedBytes(&connection, stream_.data() + at, static_cast<std::uint32_t>(piece));
            }
        } catch (const protocol::ProtocolException&) {
            // A header that cannot be followed ends the stream, as it ends a read.
        }
        // Queued from here: a failure may already have ended the connection,
        // and from outside nobody may touch it after that. The close path
        // queues the worker's end behind the marker.
        connection.Queue().Push(&corvex::DisconnectJob::Instance());
        connection.Queue().Push(new DoneJob(done_));
    }
    bool IsDisposable() const override { return true; }

private:
    std::vector<std::uint8_t> stream_;
    std::size_t step_;
    ctl::MemoryBuffer key_;
    std::shared_ptr<Done> done_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::OpenTestKeys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Kept to the process's end, never destroyed: exit must not tear down a
    // centre the process-wide sharing glue may already have outlived.
    static SessionKey* const key = new SessionKey;
    static Home* const home = new Home;
    static MediaExchange* const exchange = new MediaExchange(std::make_unique<RecordingEndPoint>(true));
    static MediaCenter* const center = new MediaCenter(*home, exchange);
    if (size == 0)
        return 0;

    std::vector<std::uint8_t> stream;
    std::size_t start = 1;
    for (std::size_t at = 1; at <= size; ++at) {
        if (at == size || data[at] == 0) {
            AppendMessage(key->server, data + start, at - start, stream);
            start = at + 1;
        }
    }
    const std::size_t step = data[0] == 0 ? (stream.empty() ? 1 : stream.size()) : data[0];

    // A session granted by one input is cleared before the next.
    exchange->Reset(false);
    exchange->OnCallFinished();
    exchange->Recorder()->ClearRecord();

    auto link = std::make_shared<ControlLink>();
    link->owner = &center->Control();
    auto* connection = new MediaServerControlConnection(link);
    if (!connection->HasWorker()) {
        delete connection;
        return 0;
    }
    auto done = std::make_shared<Done>();
    connection->Queue().Push(new FeedJob(std::move(stream), step, key->wrapped, done));
    // The connection deletes itself after the marker; nothing here touches it
    // again.
    done->Wait();
    return 0;
}
