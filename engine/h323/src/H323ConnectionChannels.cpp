// The connection's logical channels: which channels a call opens (fast start
// or H.245), the judgement of the peer's channels, conflicts, closing, and
// the fast-start proposals and acceptances of the signalling.
#include "h225/ArrayOf_OctetString.h"
#include "h245/DataType.h"
#include "h245/H2250LogicalChannelParameters.h"
#include "h245/OpenLogicalChannel.h"
#include "h245/OpenLogicalChannelAck.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters.h"
#include "h245/OpenLogicalChannel_forwardLogicalChannelParameters_multiplexParameters.h"
#include "h245/OpenLogicalChannel_reverseLogicalChannelParameters.h"
#include "h245/OpenLogicalChannel_reverseLogicalChannelParameters_multiplexParameters.h"
#include "h323/H323Capability.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323trace/Trace.h"
#include "x691/OctetString.h"
#include "x691/PERStream.h"

namespace h323 {

namespace {

constexpr unsigned AudioSession = 1;
constexpr unsigned VideoSession = 2;
constexpr unsigned ReverseParametersField = 0;
constexpr unsigned ForwardH2250Alternative = 3;
constexpr unsigned ForwardNoneAlternative = 4;
constexpr unsigned ReverseH2250Alternative = 2;
constexpr unsigned ReverseMultiplexField = 0;
constexpr unsigned NullDataAlternative = 1;

// The values follow the choice order of the H.245 openLogicalChannelReject cause, so they count up
// from 0 to 5 and then jump to 7 because alternative 6 is not used here. CreateLogicalChannel and
// OnCreateLogicalChannel hand them back through their cause argument.
enum Cause : unsigned {
    Unspecified,
    UnsuitableReverseParameters,
    DataTypeNotSupported,
    DataTypeNotAvailable,
    UnknownDataType,
    DataTypeALCombinationNotSupported,
    InsufficientBandwidth = 7
};

ctl::String Text(const x691::ASNType& value)
{
    ctl::String text;
    value.Print(text);
    return text;
}

void TraceBlock(const char* head, const x691::ASNType& value)
{
    PostTrace({head, " {\r\n", Text(value), " }\r\n"});
}

// The cast is unchecked, so entry must be an element of an ArrayOf_OctetString. On false, open may
// be partly filled; the callers then only trace it and go on to the next entry.
bool Decode(const x691::ASNType& entry, h245::OpenLogicalChannel& open)
{
    x691::PERStream stream(static_cast<const x691::OctetString&>(entry).GetValue());
    return open.Decode(stream);
}

}  // namespace

void H323Connection::OnPrepareLocalCapabilities() {}

// The fast-start state decides what selecting means. When this side initiates, channels are only
// created as proposals; when it responds, channels already built from the peer's proposals are
// started; otherwise channels are opened through H.245. The last branch looks at
// autoStartTransmitVideo alone, since OpenLogicalChannel refuses receivers outside fast start.
void H323Connection::OnSelectLogicalChannels()
{
    Trace("H245", "H323Connection::OnSelectLogicalChannels", "default OnSelectLogicalChannels, %s",
          FastStartStateText(fastStartState_));
    switch (fastStartState_) {
    case eFastStartInitiate:
        SelectFastStartChannels(AudioSession, true, true);
        SelectFastStartChannels(VideoSession, endpoint_.autoStartTransmitVideo, endpoint_.autoStartReceiveVideo);
        break;
    case eFastStartResponse:
        StartFastStartChannel(AudioSession, H323Channel::IsTransmitter);
        StartFastStartChannel(AudioSession, H323Channel::IsReceiver);
        if (endpoint_.autoStartTransmitVideo)
            StartFastStartChannel(VideoSession, H323Channel::IsTransmitter);
        if (endpoint_.autoStartReceiveVideo)
            StartFastStartChannel(VideoSession, H323Channel::IsReceiver);
        break;
    default:
        SelectDefaultLogicalChannel(AudioSession);
        if (endpoint_.autoStartTransmitVideo)
            SelectDefaultLogicalChannel(VideoSession);
        break;
    }
}

// Proposes every local capability of the session, not just the best one, so that the peer can
// choose. Table order becomes the order of fastStartChannels_, with the receiver ahead of the
// transmitter: two audio capabilities with both flags set give rx, tx, rx, tx. A capability that
// can't be opened is traced and the rest are still tried.
void H323Connection::SelectFastStartChannels(unsigned sessionID, bool canTransmit, bool canReceive)
{
    for (std::size_t index = 0; index < localCapabilities_->GetSize(); ++index) {
        H323Capability& capability = *localCapabilities_->GetAt(index);
        if (capability.GetDefaultSessionID() != sessionID)
            continue;
        if (canReceive && !OpenLogicalChannel(capability, sessionID, H323Channel::IsReceiver))
            Trace("H323", "H323Connection::SelectFastStartChannels", "OpenLogicalChannel rx failed: %s",
                  capability.GetCapabilityName().c_str());
        if (canTransmit && !OpenLogicalChannel(capability, sessionID, H323Channel::IsTransmitter))
            Trace("H323", "H323Connection::SelectFastStartChannels", "OpenLogicalChannel tx failed: %s",
                  capability.GetCapabilityName().c_str());
    }
}

// The order of the local table is the preference, but the capability opened is the peer's matching
// entry. With A, B, C local and C, B remote, A is skipped, B is tried first, and C only if opening
// B fails. The first success ends the search; without any match nothing is opened and the caller
// isn't told.
void H323Connection::SelectDefaultLogicalChannel(unsigned sessionID)
{
    for (std::size_t index = 0; index < localCapabilities_->GetSize(); ++index) {
        const H323Capability& local = *localCapabilities_->GetAt(index);
        if (local.GetDefaultSessionID() != sessionID)
            continue;
        H323Capability* remote = remoteCapabilities_.FindCapability(local);
        if (remote == nullptr)
            continue;
        Trace("H323", "H323Connection::SelectDefaultLogicalChannel", "selecting %s <%d>",
              remote->GetCapabilityName().c_str(), static_cast<int>(remote->GetCapabilityNumber()));
        if (OpenLogicalChannel(*remote, sessionID, H323Channel::IsTransmitter))
            return;
        Trace("H323", "H323Connection::SelectDefaultLogicalChannel", "openLogicalChannel failed: %s",
              remote->GetCapabilityName().c_str());
    }
}

bool H323Connection::OpenLogicalChannel(const H323Capability& capability, unsigned sessionID,
                                        H323Channel::Directions direction)
{
    switch (fastStartState_) {
    case eFastStartInitiate: {
        // No peer parameters exist yet for a proposal, hence the null argument.
        // HandleFastStartAcknowledge passes the peer's answer to the channel later through
        // OnReceivedPDU.
        std::unique_ptr<H323Channel> channel =
            const_cast<H323Capability&>(capability).CreateChannel(*this, direction, sessionID, nullptr);
        if (!channel)
            return false;
        // Only a channel this side transmits on takes a number from logicalChannels_;
        // OpenFastStartProposals follows the same rule when answering.
        if (direction != H323Channel::IsReceiver)
            channel->SetNumber(logicalChannels_->AllocateChannelNumber());
        fastStartChannels_.push_back(std::move(channel));
        return true;
    }
    // An answering side may only start channels that the peer proposed, so nothing new is opened
    // in this state.
    case eFastStartResponse: return false;
    default:
        // In H.245 the sender opens a channel. The receive direction comes into being when the
        // peer's own request arrives.
        if (direction == H323Channel::IsReceiver)
            return false;
        return logicalChannels_->Open(capability, sessionID);
    }
}

// The first match in list order wins. In the response state that is the order of the peer's
// proposals, so its preference is followed. The channel stays in the list;
// SendFastStartAcknowledge later uses IsRunning to see which ones started. No match means nothing
// happens.
void H323Connection::StartFastStartChannel(unsigned sessionID, H323Channel::Directions direction)
{
    for (const auto& channel : fastStartChannels_)
        if (channel->GetSessionID() == sessionID && channel->GetDirection() == direction) {
            channel->Start();
            return;
        }
}

// Turns the peer's openLogicalChannel into a channel, or returns null with cause set. Directions
// are seen from this side: what the peer calls forward is received here, and the reverse
// parameters of a fast-start proposal describe what this side would transmit. Outside fast start
// the forward part alone decides, even if reverse parameters are present. The steps run from cheap
// to costly: multiplex, data type, permission, creation, bandwidth.
std::unique_ptr<H323Channel> H323Connection::CreateLogicalChannel(const h245::OpenLogicalChannel& open,
                                                                  bool startingFast, unsigned& cause)
{
    const char* const where = "H323Connection::CreateLogicalChannel";
    const h245::DataType* dataType;
    const h245::H2250LogicalChannelParameters* parameters;
    H323Channel::Directions direction;
    if (startingFast && open.HasOptionalField(ReverseParametersField)) {
        const auto& reverse = open.reverseLogicalChannelParameters;
        if (!reverse.HasOptionalField(ReverseMultiplexField) ||
            reverse.multiplexParameters.GetIndex() != ReverseH2250Alternative) {
            cause = UnsuitableReverseParameters;
            Trace("H323", where, "reverse channel, H225.0 only supported");
            return nullptr;
        }
        Trace("H323", where, "reverse channel");
        dataType = &reverse.dataType;
        parameters = reverse.multiplexParameters.GetH2250LogicalChannelParameters();
        direction = H323Channel::IsTransmitter;
    }
    else {
        const auto& forward = open.forwardLogicalChannelParameters;
        if (forward.multiplexParameters.GetIndex() != ForwardH2250Alternative) {
            cause = Unspecified;
            Trace("H323", where, "forward channel, H225.0 only supported");
            return nullptr;
        }
        Trace("H323", where, "forward channel");
        dataType = &forward.dataType;
        parameters = forward.multiplexParameters.GetH2250LogicalChannelParameters();
        direction = H323Channel::IsReceiver;
    }

    // The local table is searched for both directions, so this side transmits only with a codec
    // that it has listed itself.
    H323Capability* capability = localCapabilities_->FindCapability(*dataType);
    if (capability == nullptr) {
        cause = UnknownDataType;
        Trace("H323", where, "unknown data type");
        return nullptr;
    }
    if (!capability->OnReceivedPDU(*dataType, direction == H323Channel::IsReceiver)) {
        cause = DataTypeNotSupported;
        Trace("H323", where, "data type not supported");
        return nullptr;
    }
    // OnCreateLogicalChannel judges transmitters by remoteCapabilities_, which
    // OpenFastStartProposals has just emptied. The peer's offer to receive this codec is therefore
    // entered there first; during Setup no capability set has filled the table.
    if (startingFast && direction == H323Channel::IsTransmitter)
        remoteCapabilities_.SetCapability(0, 0, remoteCapabilities_.Copy(*capability));
    if (!OnCreateLogicalChannel(*capability, direction, cause))
        return nullptr;
    std::unique_ptr<H323Channel> channel = capability->CreateChannel(*this, direction, 0, parameters);
    if (!channel) {
        cause = DataTypeNotAvailable;
        Trace("H323", where, "data type not available");
        return nullptr;
    }
    // Bandwidth is reserved before the channel reads the peer's parameters. If either step fails,
    // the unique_ptr destroys the channel on return.
    if (!channel->ReserveInitialBandwidth())
        cause = InsufficientBandwidth;
    else if (channel->OnReceivedPDU(open, cause))
        return channel;
    Trace("H323", where, "insufficient bandwidth");
    return nullptr;
}

// Decides whether one more channel may exist beside those already open. Receivers are judged by
// the local table and transmitters by the remote one, since the receiving end sets the limits. The
// cause is filled in before the checks and so holds 5 even on success; callers must go by the
// return value.
bool H323Connection::OnCreateLogicalChannel(const H323Capability& capability, H323Channel::Directions direction,
                                            unsigned& cause)
{
    if (connectionState_.load() == eShuttingDownConnection) {
        cause = Unspecified;
        return false;
    }
    cause = DataTypeALCombinationNotSupported;
    const bool receiver = direction == H323Channel::IsReceiver;
    const H323Capabilities& table = receiver ? *localCapabilities_ : remoteCapabilities_;
    const char* const where = "H323Connection::OnCreateLogicalChannel";
    const char* const kind = receiver ? "receive" : "transmit";
    if (!table.IsListed(capability)) {
        Trace("H245", where, "%s capability %s not allowed", kind, capability.GetCapabilityName().c_str());
        return false;
    }
    H245NegLogicalChannels& channels = *logicalChannels_;
    // Only channels in the same direction can clash, and a negotiator may have no channel.
    // Proposals waiting in fastStartChannels_ are not in this collection, so alternatives for one
    // session don't exclude each other.
    for (std::size_t index = 0; index < channels.GetSize(); ++index) {
        H323Channel* channel = channels.ChannelAt(index);
        if (channel == nullptr || channel->GetDirection() != direction)
            continue;
        if (!table.AreSimultaneous(capability, channel->GetCapability())) {
            Trace("H245", where, "%s capability %s and %s incompatible", kind, capability.GetCapabilityName().c_str(),
                  channel->GetCapability().GetCapabilityName().c_str());
            return false;
        }
    }
    return true;
}

// A channel opened through H.245 overrides fast start. The state is reset whatever it was, after
// which InternalEstablishedConnectionCheck waits for the H.245 exchanges. Pending proposals are
// destroyed, but channels already moved into logicalChannels_ are not touched.
bool H323Connection::OnOpenLogicalChannel(const h245::OpenLogicalChannel&, h245::OpenLogicalChannelAck&, unsigned&)
{
    fastStartState_ = eFastStartDisabled;
    if (!fastStartChannels_.empty()) {
        fastStartChannels_.clear();
        PostTrace({"H245\tH323Connection::OnOpenLogicalChannel : received early start OLC, aborting fast start\r\n"});
    }
    return true;
}

// Settles a codec clash on a session by changing what this side sends to the codec the peer sends.
// The channel passed in may be either party's, and the lookup finds the one in the opposite
// direction. Without such a channel nothing has been changed when false is returned.
bool H323Connection::OnConflictingLogicalChannel(H323Channel& channel)
{
    const unsigned session = channel.GetSessionID();
    const char* const where = "H323Connection::OnConflictingLogicalChannel";
    Trace("H323", where, "logical channel %s conflict on session %u, codec: %s",
          channel.GetNumber().Describe().c_str(), session, channel.GetCapability().GetCapabilityName().c_str());
    const bool fromRemote = channel.GetNumber().IsFromRemote();
    H323Channel* other = FindChannel(session, !fromRemote);
    if (other == nullptr) {
        Trace("H323", where, "could not resolve conflict, no reverse channel");
        return false;
    }
    // The peer's channel stays and this side's is replaced. The old transmitter must be closed
    // before the new one is opened, and other must not be used after the close, which may end its
    // life.
    if (fromRemote) {
        other->CleanUpOnTermination();
        CloseLogicalChannelNumber(other->GetNumber());
        return OpenLogicalChannel(channel.GetCapability(), session, H323Channel::IsTransmitter);
    }
    // Here the channel is this side's own. It is cleaned up before the search for a replacement,
    // so a failed search leaves the session without this transmitter.
    channel.CleanUpOnTermination();
    H323Capability* capability = remoteCapabilities_.FindCapability(other->GetCapability());
    if (capability == nullptr) {
        Trace("H323", where, "could not resolve conflict, capability not available on remote");
        return false;
    }
    return OpenLogicalChannel(*capability, session, H323Channel::IsTransmitter);
}

bool H323Connection::OnChannelCloseRequest(H323Channel&)
{
    return true;
}

void H323Connection::CloseLogicalChannelNumber(const H323ChannelNumber& number)
{
    CloseLogicalChannel(number.GetNumber(), number.IsFromRemote());
}

// Each side numbers its own channels, so channel 1 of the peer and channel 1 of this side can
// exist together; fromRemote tells them apart. Once shutdown has begun, the request is dropped.
void H323Connection::CloseLogicalChannel(unsigned number, bool fromRemote)
{
    if (connectionState_.load() != eShuttingDownConnection)
        logicalChannels_->Close(number, fromRemote);
}

H323Channel* H323Connection::FindChannel(unsigned sessionID, bool fromRemote)
{
    return logicalChannels_->FindChannelForSession(sessionID, fromRemote);
}

// Appends one encoded openLogicalChannel to the array. A channel whose direction equals
// reverseDirection is described in the reverse parameters, any other in the forward ones.
// SendFastStartAcknowledge passes IsTransmitter, so what the answering side sends appears as
// reverse, in the proposer's terms. The array grows only after the encoding, so a false return
// leaves it unchanged.
bool H323Connection::BuildFastStartList(H323Channel& channel, h225::ArrayOf_OctetString& array,
                                        H323Channel::Directions reverseDirection)
{
    h245::OpenLogicalChannel open;
    const H323Capability& capability = channel.GetCapability();
    if (channel.GetDirection() == reverseDirection) {
        if (!capability.OnSendingPDU(open.reverseLogicalChannelParameters.dataType))
            return false;
        // The forward parameters are a mandatory part of the message. For a channel that exists
        // only in reverse they are filled with the none multiplex and null data, so that they
        // describe no media.
        open.forwardLogicalChannelParameters.multiplexParameters.SetTag(ForwardNoneAlternative,
                                                                        x691::DefaultTagClass);
        open.forwardLogicalChannelParameters.dataType.SetTag(NullDataAlternative, x691::DefaultTagClass);
        open.IncludeOptionalField(ReverseParametersField);
    }
    else if (!capability.OnSendingPDU(open.forwardLogicalChannelParameters.dataType))
        return false;
    if (!channel.OnSendingPDU(open))
        return false;
    TraceBlock("H225\tBuildFastStartList - build fastStart:\r\n", open);
    x691::PERStream stream;
    open.Encode(stream);
    stream.CompleteEncoding();
    const std::size_t last = array.GetSize();
    array.SetSize(last + 1);
    static_cast<x691::OctetString&>(array[last]).SetValue(stream);
    Trace("H225", "BuildFastStartList", "built fastStart for %s", capability.Describe().c_str());
    return true;
}

// Pairs each answer of the peer with one of this side's proposals and starts it. A proposal that
// fails a check is passed over for the next one that fits, and a started one ends the search for
// that answer. Answers that can't be decoded or have an unknown codec are skipped. False means
// that no channel is running, and fastStartState_ then stays as it was.
bool H323Connection::HandleFastStartAcknowledge(const h225::ArrayOf_OctetString& array)
{
    const char* const where = "H323Connection::HandleFastStartAcknowledge";
    if (fastStartChannels_.empty()) {
        Trace("H225", where, "fast start response with no channels to open");
        return false;
    }
    Trace("H225", where, "fast start accepted by remote endpoint");
    for (std::size_t index = 0; index < array.GetSize(); ++index) {
        h245::OpenLogicalChannel open;
        if (!Decode(array[index], open)) {
            TraceBlock("H225\tH323Connection::HandleFastStartAcknowledge - invalid fast start PDU decode:\r\n", open);
            continue;
        }
        TraceBlock("H225\tH323Connection::HandleFastStartAcknowledge - fast start  open:\r\n", open);
        // The answer keeps the proposer's point of view, so reverse parameters mean media flowing
        // towards this side and must match a receiver.
        const bool reverse = open.HasOptionalField(ReverseParametersField);
        H323Capability* reply = localCapabilities_->FindCapability(
            reverse ? open.reverseLogicalChannelParameters.dataType : open.forwardLogicalChannelParameters.dataType);
        if (reply == nullptr)
            continue;
        for (const auto& channel : fastStartChannels_) {
            const bool receiver = channel->GetDirection() == H323Channel::IsReceiver;
            if (receiver != reverse || channel->GetCapability().Compare(*reply) != 0)
                continue;
            unsigned error = 1000;
            if (!channel->OnReceivedPDU(open, error)) {
                Trace("H225", where, "fast start capability error: %u", error);
                continue;
            }
            H323Capability* capability = reply;
            // A transmitter is checked against remoteCapabilities_, so the accepted codec is
            // entered there and the check uses that copy. The second index is the session less
            // one: 0 for audio session 1, 1 for video session 2.
            if (!receiver) {
                capability = remoteCapabilities_.Copy(*reply);
                remoteCapabilities_.SetCapability(0, reply->GetDefaultSessionID() - 1, capability);
            }
            if (!OnCreateLogicalChannel(*capability, channel->GetDirection(), error)) {
                Trace("H225", where, "fast start channel open error: %u", error);
                continue;
            }
            if (!channel->ReserveInitialBandwidth()) {
                Trace("H225", where, "fast start channel open fail: insufficent bandwidth");
                continue;
            }
            channel->Start();
            break;
        }
    }
    std::size_t running = 0;
    // Running channels change owner here, which leaves null pointers in the list. The clear below
    // must follow at once; it also destroys the proposals that the peer did not take up.
    for (auto& channel : fastStartChannels_)
        if (channel->IsRunning()) {
            ++running;
            logicalChannels_->AddEstablished(std::move(channel));
        }
    fastStartChannels_.clear();
    Trace("H225", where, "fast starting %d channels", static_cast<int>(running));
    if (running == 0)
        return false;
    fastStartState_ = eFastStartAcknowledged;
    return true;
}

// The peer's proposals in its Setup: each one this side can run becomes a
// channel in the fast-start list; the answer starts and acknowledges them.
void H323Connection::OpenFastStartProposals(const h225::ArrayOf_OctetString& proposals)
{
    // The transmit checks should rest on this Setup alone, so entries from before are dropped.
    // CreateLogicalChannel then adds one for each reverse proposal whose codec it accepts.
    remoteCapabilities_.RemoveAll();
    PostTrace({"H225\tH323Connection::OnReceivedSignalSetup - fast start detected"});
    for (std::size_t index = 0; index < proposals.GetSize(); ++index) {
        h245::OpenLogicalChannel open;
        if (!Decode(proposals[index], open)) {
            TraceBlock("H225\tH323Connection::OnReceivedSignalSetup - invalid fast start PDU decode:\r\n", open);
            continue;
        }
        TraceBlock("H225\tH323Connection::OnReceivedSignalSetup - fast start open:\r\n", open);
        // The cause goes no further than this loop. A refused proposal is simply missing from the
        // answer.
        unsigned cause = Unspecified;
        std::unique_ptr<H323Channel> channel = CreateLogicalChannel(open, true, cause);
        if (!channel)
            continue;
        if (channel->GetDirection() == H323Channel::IsTransmitter)
            channel->SetNumber(logicalChannels_->AllocateChannelNumber());
        fastStartChannels_.push_back(std::move(channel));
    }
    Trace("H225", "H323Connection::OnReceivedSignalSetup", "opened %d fast start channels",
          static_cast<int>(fastStartChannels_.size()));
    // With no usable proposal the state is left alone, and the call's channels have to come from
    // H.245.
    if (!fastStartChannels_.empty())
        fastStartState_ = eFastStartResponse;
}

// Starts the chosen channels, hands them to logicalChannels_ and describes them in the reply.
// Channels that were not started are destroyed. If none runs, fast start is disabled, so that a
// later selection takes the H.245 branch.
bool H323Connection::SendFastStartAcknowledge(h225::ArrayOf_OctetString& array)
{
    if (fastStartState_ == eFastStartResponse)
        OnSelectLogicalChannels();
    std::vector<H323Channel*> running;
    for (auto& channel : fastStartChannels_)
        if (channel->IsRunning()) {
            // The plain pointer must be taken before the move empties the unique_ptr. It is used
            // below to build the answer, while logicalChannels_ owns the channel.
            running.push_back(channel.get());
            logicalChannels_->AddEstablished(std::move(channel));
        }
    fastStartChannels_.clear();
    if (running.empty()) {
        fastStartState_ = eFastStartDisabled;
        return false;
    }
    PostTrace({"H323Connection::SendFastStartAcknowledge - accepting fastStart for ",
               std::to_string(running.size()), "  channels\r\n"});
    for (H323Channel* channel : running)
        BuildFastStartList(*channel, array, H323Channel::IsTransmitter);
    fastStartState_ = eFastStartAcknowledged;
    return true;
}

}  // namespace h323
