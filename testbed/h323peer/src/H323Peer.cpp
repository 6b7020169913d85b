/*
 * Answers H.323 calls for a test and records what arrives. The engine enters through the
 * overridden hooks: CreateConnection makes a Connection, which notes incoming signalling and may
 * play the script, while OnAnswerCall, the packet hooks and OnCallFinished store what they see.
 * The records are guarded by lock_, and additions notify changed_, on which the WaitFor methods
 * sleep until their condition holds or the time is up. Records are never cleared, so a wait is
 * also met by what came before it.
 */
#include "testbed/h323peer/H323Peer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "h323/H323Connection.h"
#include "h225/Setup_UUIE.h"
#include "h245/RequestMessage.h"
#include "h323/H323ControlPDU.h"
#include "h323/H323Channel.h"
#include "h323/H323SignalPDU.h"
#include "h323/RTPFrame.h"

namespace testbed {

// Records every signalling message it receives before handling it.
class H323Peer::Connection : public h323::H323Connection {
public:
    Connection(H323Peer& peer, std::uint32_t callReference, bool disableFastStart, bool disableTunnelling)
        : h323::H323Connection(peer, callReference, disableFastStart, disableTunnelling), peer_(peer)
    {
        std::lock_guard guard(peer_.lock_);
        peer_.current_ = this;
        // The old value of calls_ is compared: with scriptedCalls at 1 the first call tests 0 < 1
        // and follows the script, the second tests 1 < 1 and does not.
        scripted_ = peer_.calls_++ < peer_.scenario_.scriptedCalls;
    }

    ~Connection() override
    {
        std::lock_guard guard(peer_.lock_);
        // A newer call may have taken current_ already; clearing it then would hide that call from
        // SendMedia and CurrentConnection.
        if (peer_.current_ == this)
            peer_.current_ = nullptr;
        // Counted apart from finished_, since OnCallFinished still has the connection in hand;
        // WaitForFinished needs both counts.
        ++peer_.deleted_;
        peer_.changed_.notify_all();
    }

    bool HandleSignalPDU(h323::H323SignalPDU& pdu) override
    {
        peer_.Record(pdu);
        return h323::H323Connection::HandleSignalPDU(pdu);
    }

    bool OnH245Request(const h323::H323ControlPDU& pdu) override
    {
        constexpr unsigned OpenLogicalChannelRequest = 3;
        // Returning here bypasses the engine's handling, so this connection neither acknowledges
        // nor rejects the open request.
        if (!peer_.scenario_.answerOpens && pdu.GetRequestMessage()->GetIndex() == OpenLogicalChannelRequest)
            return true;
        return h323::H323Connection::OnH245Request(pdu);
    }

    bool OnReceivedSignalSetup(h323::H323SignalPDU& setup) override
    {
        const auto& script = peer_.scenario_.script;
        if (script.empty() || !scripted_)
            return h323::H323Connection::OnReceivedSignalSetup(setup);
        // The engine's own Setup handling is skipped for a scripted call, so the identifiers are
        // taken over here, before the steps run: each step is given this connection and may read
        // them.
        if (const auto* body = setup.h323_uu_pdu.h323_message_body.GetSetup_UUIE()) {
            callIdentifier_ = body->callIdentifier.guid.GetValue();
            conferenceIdentifier_ = body->conferenceID.GetValue();
        }
        for (const H323PeerScenario::Step& step : script) {
            h323::H323SignalPDU pdu;
            step(pdu, *this);
            if (!WriteSignalPDU(pdu))
                return false;
        }
        return true;
    }

private:
    H323Peer& peer_;
    bool scripted_ = true;
};

H323Peer::H323Peer(const H323PeerScenario& scenario, std::uint32_t port, std::string address)
    : scenario_(scenario), address_(std::move(address))
{
    if (scenario_.capabilities != nullptr)
        capabilities.Merge(*scenario_.capabilities);
    // The caller's table need only outlive the constructor, so no pointer to it is kept.
    scenario_.capabilities = nullptr;
    // Listening last: no call arrives before the table is complete.
    listener_ = std::make_unique<h323::H323CallListener>(*this, ctl::String(address_), port);
}

H323Peer::~H323Peer()
{
    Close();
}

void H323Peer::Close()
{
    // The calls end first, so that the listener's call threads return.
    ReleaseAllCalls(h323::eEndedByLocalUser);
    listener_.reset();
    ShutDown();
}

std::string H323Peer::Address() const
{
    return "ip$" + address_ + ":" + std::to_string(Port());
}

bool H323Peer::Answer(h323::AnswerCallResponse response)
{
    ctl::String token;
    {
        // lock_ guards the peer's records, the inherited lock the endpoint's connection lookup.
        // They are taken one after the other, not nested, so no lock order between them arises
        // here.
        std::lock_guard guard(lock_);
        token = ringing_;
    }
    lock.Enter();
    h323::H323Connection* connection = LookupConnection(token);
    lock.Leave();
    if (connection == nullptr)
        return false;
    connection->AnsweringCall(response);
    return true;
}

bool H323Peer::WaitForRinging(std::uint32_t timeoutMs)
{
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return !ringing_.empty(); });
}

bool H323Peer::WaitForFinished(std::size_t calls, std::uint32_t timeoutMs)
{
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                             [&] { return finished_.size() >= calls && deleted_ >= calls; });
}

std::vector<int> H323Peer::Received() const
{
    std::lock_guard guard(lock_);
    return received_;
}

bool H323Peer::WaitForReceived(int messageType, std::uint32_t timeoutMs)
{
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        return std::find(received_.begin(), received_.end(), messageType) != received_.end();
    });
}

std::vector<std::uint32_t> H323Peer::FinishedReasons() const
{
    std::lock_guard guard(lock_);
    return finished_;
}

std::vector<std::vector<std::uint8_t>> H323Peer::WaitForMedia(unsigned sessionID, std::size_t n,
                                                              std::uint32_t timeoutMs)
{
    // media_ has three slots indexed by session number; slot 0 stays empty, as the hooks record
    // only 1 and 2. A session of 3 or more returns at once without waiting.
    if (sessionID >= std::size(media_))
        return {};
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return media_[sessionID].size() >= n; });
    return media_[sessionID];
}

bool H323Peer::SendMedia(unsigned sessionID, const std::vector<std::uint8_t>& packet)
{
    rtp::RTPFrame frame;
    if (!frame.SetSize(static_cast<std::uint32_t>(packet.size())))
        return false;
    std::copy(packet.begin(), packet.end(), frame.bytes);
    // Computed after the copy because an RTP header's length depends on fields inside it: 172
    // bytes with a plain 12-byte header leave 160 of payload.
    frame.payloadSize = static_cast<std::uint32_t>(packet.size()) - frame.HeaderSize();
    return SendMedia(sessionID, frame);
}

bool H323Peer::SendMedia(unsigned sessionID, rtp::RTPFrame& frame)
{
    // Under the lock the connection cannot go; its channels stay while the
    // call is not cleaned up.
    std::lock_guard guard(lock_);
    if (current_ == nullptr)
        return false;
    h323::H323Channel* channel = current_->FindChannel(sessionID, false);
    if (channel == nullptr)
        return false;
    // Session 2 goes out as video, any other session with a channel as voice. lock_ is still held
    // and is not recursive, so nothing these calls reach on this thread may take it again.
    return sessionID == 2 ? SendVideoPacket(*channel, frame) : SendVoicePacket(*channel, frame);
}

h323::H323Connection* H323Peer::CurrentConnection()
{
    std::lock_guard guard(lock_);
    return current_;
}

void H323Peer::OnVoicePacket(h323::H323Connection&, h323::H323Channel&, rtp::RTPFrame& frame)
{
    RecordMedia(1, frame);
}

void H323Peer::OnVideoPacket(h323::H323Connection&, h323::H323Channel&, rtp::RTPFrame& frame)
{
    RecordMedia(2, frame);
}

void H323Peer::RecordMedia(unsigned sessionID, const rtp::RTPFrame& frame)
{
    std::lock_guard guard(lock_);
    media_[sessionID].emplace_back(frame.bytes, frame.bytes + frame.PacketSize());
    changed_.notify_all();
}

void H323Peer::Record(const h323::H323SignalPDU& pdu)
{
    constexpr unsigned SupplementaryServiceField = 1;
    // One lock spans the type and the service elements, so a test woken by the type finds the
    // elements already stored.
    std::lock_guard guard(lock_);
    received_.push_back(pdu.GetQ931().GetMessageType());
    if (pdu.h323_uu_pdu.HasOptionalField(SupplementaryServiceField))
        for (std::size_t i = 0; i < pdu.h323_uu_pdu.h4501SupplementaryService.GetSize(); ++i) {
            const ctl::MemoryBuffer& octets =
                static_cast<const x691::OctetString&>(pdu.h323_uu_pdu.h4501SupplementaryService[i]).GetValue();
            serviceApdus_.emplace_back(octets.data, octets.data + octets.size);
        }
    changed_.notify_all();
}

std::vector<std::vector<std::uint8_t>> H323Peer::WaitForServiceApdus(std::size_t n, std::uint32_t timeoutMs)
{
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return serviceApdus_.size() >= n; });
    return serviceApdus_;
}

h323::H323Connection* H323Peer::CreateConnection(std::uint32_t callReference, void*, h323::H323Transport*,
                                                 h323::H323SignalPDU*)
{
    // The scenario says what is on, the constructor takes what is off, hence the negations.
    return new Connection(*this, callReference, !scenario_.fastStart, !scenario_.tunnelling);
}

h323::AnswerCallResponse H323Peer::OnAnswerCall(h323::H323Connection& connection, const ctl::String& callerName,
                                                const h323::H323SignalPDU& setup, h323::H323SignalPDU& connect)
{
    h323::H323EndPoint::OnAnswerCall(connection, callerName, setup, connect);
    switch (scenario_.answer) {
    case H323PeerScenario::Answer::Now: return h323::eAnswerCallNow;
    case H323PeerScenario::Answer::Deny: return h323::eAnswerCallDenied;
    case H323PeerScenario::Answer::RingThenAnswer:
    case H323PeerScenario::Answer::Never: break;
    }
    // Both remaining answers leave the call pending and differ only in whether the test then calls
    // Answer. Now and Deny have returned above without setting ringing_, so WaitForRinging does
    // not notice such calls.
    std::lock_guard guard(lock_);
    ringing_ = connection.GetCallToken();
    changed_.notify_all();
    return h323::eAnswerCallPending;
}

void H323Peer::OnCallFinished(h323::H323Connection& connection, const ctl::String&)
{
    std::lock_guard guard(lock_);
    finished_.push_back(connection.GetCallEndReason());
    changed_.notify_all();
}

}  // namespace testbed
