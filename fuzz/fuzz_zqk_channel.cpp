// Feeds arbitrary bytes to a signed-in agent's reader, as the queue server's
// stream after a completed session start: in plain or through a session
// cipher, split into reads of varying sizes, as a socket's reads are; every
// handler, answer and failure path runs as it would against a server, and the
// channel must end cleanly. The channel has no worker: this thread plays its
// part (see FuzzWorker.h).
//
// The first byte picks the read size (bits 0-5) and whether the stream is
// ciphered (bit 6); the rest is the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "FuzzWorker.h"
#include "ctl/XMLDocument.h"
#include "corvex/jobs/Job.h"
#include "corvex/servers/zqk/Agent.h"
#include "corvex/servers/zqk/ZQKChannelOwner.h"
#include "corvex/servers/zqk/ZQKCipher.h"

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
    void ResetChannel(ZQKChannel*) override { gone = true; }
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

    ctl::XMLDocument properties;
    // The channel has let go of this owner.
    bool gone = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = 1 + data[0] % 64;
    corvex::NetworkConnection::WithoutWorkers here;
    Owner owner;
    auto* agent = new Agent(&owner);
    if ((data[0] & 0x40) != 0)
        agent->SetCodecs(std::make_unique<MaskCipher>(), std::make_unique<MaskCipher>());
    for (std::size_t at = 1; at < size; at += step) {
        const std::size_t piece = step < size - at ? step : size - at;
        agent->Feed(data + at, static_cast<std::uint32_t>(piece));
    }
    // The owner's close, after everything the server sent; a failure may
    // have queued the close already.
    agent->Queue().Push(&corvex::CloseJob::Instance());
    fuzzing::RunUntilClosed(agent);
    if (!owner.gone)
        std::abort();
    return 0;
}
