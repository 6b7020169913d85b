// Feeds a media stream's reassembly and frame handling arbitrary bytes from
// the media server, after the hello: on the stream's own worker, in pieces as
// a socket's reads are. Streams 1 and 3 hand RTP packets to a relay that
// touches every byte it is given; stream 5 hands its pieces to the sharing
// glue. With a key the payloads are deciphered first. The stream must end
// cleanly after.
//
// The first byte picks the stream (low two bits: 1, 3, 5, 5) and whether it
// has a key (bit 2); the second the read size (0: everything at once); the
// rest is the stream.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "FuzzKeys.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/SecurityCodec.h"
#include "ctl/XMLDocument.h"
#include "h323/RTPFrame.h"
#include "jobs/Job.h"
#include "jobs/ProcessJob.h"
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

// The relay's side: every packet is read whole, and the close is awaited.
class Relay final : public MediaStreamOwner {
public:
    void SendVoiceToClient(rtp::RTPFrame& frame) override { Touch(frame); }
    void SendVideoToClient(rtp::RTPFrame& frame) override { Touch(frame); }
    void OnStreamClosed(std::int32_t, MediaServerDataConnection*) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
        changed_.notify_all();
    }
    void WaitClosed()
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return closed_; });
    }

    unsigned sum = 0;

private:
    void Touch(const rtp::RTPFrame& frame)
    {
        if (frame.PacketSize() > frame.capacity)
            std::abort();
        for (std::uint32_t i = 0; i < frame.PacketSize(); ++i)
            sum += frame.bytes[i];
    }
    std::mutex lock_;
    std::condition_variable changed_;
    bool closed_ = false;
};

// The bytes, fed on the stream's worker; the close is queued from there, since
// from outside nobody may touch a stream that a bad frame has closed.
class FeedJob final : public corvex::Job {
public:
    FeedJob(std::vector<std::uint8_t> bytes, std::size_t step) : bytes_(std::move(bytes)), step_(step) {}

    void Execute(corvex::ProcessJob& worker) override
    {
        auto& stream = static_cast<MediaServerDataConnection&>(worker.Connection());
        for (std::size_t at = 0; at < bytes_.size(); at += step_) {
            const std::size_t piece = step_ < bytes_.size() - at ? step_ : bytes_.size() - at;
            stream.Reassemble(bytes_.data() + at, static_cast<std::uint32_t>(piece));
        }
        stream.Queue().Push(&corvex::DisconnectJob::Instance());
    }
    bool IsDisposable() const override { return true; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t step_;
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
    std::vector<std::uint8_t> bytes(data + 2, data + size);
    const std::size_t step = data[1] == 0 ? (bytes.empty() ? 1 : bytes.size()) : data[1];

    Relay relay;
    const ctl::GlobalUniqueId conference{}, session{};
    auto* stream = new MediaServerDataConnection(&relay, keyed ? key : ctl::String(), conference, session, number);
    if (!stream->HasWorker() || stream->KeyFailed())
        std::abort();
    stream->Queue().Push(new FeedJob(std::move(bytes), step));
    // The stream deletes itself after its close; nothing here touches it again.
    relay.WaitClosed();
    return 0;
}
