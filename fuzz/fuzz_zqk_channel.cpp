// Feeds arbitrary bytes to a signed-in agent's reader, as the queue server's
// stream after a completed session start: in plain or through a session
// cipher, split into reads of varying sizes. The bytes run on the channel's
// own worker, as a socket's reads do; every handler, answer and failure path
// runs as it would against a server, and the channel must end cleanly.
//
// The first byte picks the read size (bits 0-5) and whether the stream is
// ciphered (bit 6); the rest is the stream.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "ctl/XMLDocument.h"
#include "jobs/Job.h"
#include "jobs/ProcessJob.h"
#include "servers/zqk/Agent.h"
#include "servers/zqk/ZQKChannelOwner.h"
#include "servers/zqk/ZQKCipher.h"

namespace {

// A stand-in for the session's stream cipher: deterministic, so that inputs
// replay, and length-keeping like the real one.
class MaskCipher final : public qsp::ZQKCipher {
public:
    bool EncryptBlock(std::uint8_t* bytes, std::uint32_t length) override { return Mask(bytes, length); }
    bool DecryptBlock(std::uint8_t* bytes, std::uint32_t length) override { return Mask(bytes, length); }

private:
    static bool Mask(std::uint8_t* bytes, std::uint32_t length)
    {
        for (std::uint32_t i = 0; i < length; ++i)
            bytes[i] ^= static_cast<std::uint8_t>(0x5A + i);
        return true;
    }
};

class Owner final : public ZQKChannelOwner {
public:
    Owner()
    {
        properties.SetValue("UID", "alice");
        properties.SetValue("USER.PWC", false);
    }

    ctl::XMLDocument* GetPropertyDocument() override { return &properties; }
    ctl::String GetSiteName() override { return "Wonderland"; }
    ctl::GlobalUniqueId GetTicket() override { return {}; }
    void SetMembership(bool, bool, bool) override {}
    void NotifyResult(std::int32_t) override {}
    void ResetChannel(ZQKChannel*) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        gone_ = true;
        changed_.notify_all();
    }
    void ForwardLogOut(std::unique_ptr<ctl::XMLDocument>) override {}
    void ForwardCallUserAnswer(std::unique_ptr<ctl::XMLDocument>) override {}
    void ForwardStatusAnswer(std::unique_ptr<ctl::XMLDocument>) override {}
    void ForwardUserDataAnswer(std::unique_ptr<ctl::XMLDocument>) override {}
    void ForwardTransferResponse(std::unique_ptr<ctl::XMLDocument>) override {}
    void OnNewCall(const qsp::NewCallNotification&) override {}
    void OnJoinConference(const qsp::JoinConference&) override {}
    void OnLeaveConference(const qsp::LeaveConference&) override {}
    void OnConferenceRoster(const qsp::ConferenceRoster&) override {}
    void OnConferenceWrapupRequest(const qsp::ConferenceWrapupRequest&) override {}
    void OnOnlineStatusUpdate(const qsp::OnlineStatusUpdate&) override {}
    void OnReturnToClientRejected(const qsp::ReturnToClientRejected&) override {}

    // Until the channel's worker has let go of this owner.
    void WaitUntilGone()
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return gone_; });
    }

    ctl::XMLDocument properties;

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool gone_ = false;
};

// The stream, fed on the channel's worker in reads of one size.
class FeedJob final : public corvex::Job {
public:
    FeedJob(const std::uint8_t* data, std::size_t size, std::size_t step, bool ciphered)
        : bytes_(data, data + size), step_(step), ciphered_(ciphered)
    {
    }

    void Execute(corvex::ProcessJob& worker) override
    {
        auto& channel = static_cast<ZQKChannel&>(worker.Connection());
        if (ciphered_)
            channel.SetCodecs(std::make_unique<MaskCipher>(), std::make_unique<MaskCipher>());
        for (std::size_t at = 0; at < bytes_.size(); at += step_) {
            const std::size_t piece = step_ < bytes_.size() - at ? step_ : bytes_.size() - at;
            channel.Feed(bytes_.data() + at, static_cast<std::uint32_t>(piece));
        }
        // Queued from here: a failure may already have ended the channel, and
        // from outside nobody may touch it after that.
        channel.Queue().Push(&corvex::CloseJob::Instance());
    }
    bool IsDisposable() const override { return true; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t step_;
    bool ciphered_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Owner owner;
    auto* agent = new Agent(&owner);
    if (!agent->HasWorker()) {
        delete agent;
        return 0;
    }
    // The worker runs the stream, then the close, and deletes the channel.
    agent->Queue().Push(new FeedJob(data + 1, size - 1, 1 + data[0] % 64, (data[0] & 0x40) != 0));
    owner.WaitUntilGone();
    return 0;
}
