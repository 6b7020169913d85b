// Feeds arbitrary bytes to ZQK reassembly, split into reads of varying sizes,
// and decodes them as each message class. Every decoded message is printed
// and encoded again; it must encode to the length it reports, and that frame
// must decode to a message that encodes to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/MailAndFileMessages.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKCodec.h"
#include "corvex/servers/zqk/ZQKCodecException.h"
#include "corvex/servers/zqk/ZQKInterface.h"
#include "corvex/servers/zqk/ZQKMessageTable.h"

namespace {

using namespace qsp;

void Exercise(ZQKMessage& message) {
    ctl::String text;
    message.Dump(text);
    const std::uint32_t expected = message.GetSize();
    message.Encode();
    const ZQKMessageType* type = FindMessageType(message.GetType());
    if (type == nullptr) {
        return;
    }
    if (message.size != expected) {
        std::abort();
    }
    auto again = type->create();
    again->Append(message.data, message.size);
    again->Decode();
    again->Encode();
    if (again->size != message.size || std::memcmp(again->data, message.data, message.size) != 0) {
        std::abort();
    }
}

class ExercisingInterface : public ZQKInterface {
public:
    int SendRaw(ZQKConnection&, const ZQKMessage& message) override { return static_cast<int>(message.size); }
#define EXERCISE(Class) \
    int On##Class(ZQKConnection&, std::unique_ptr<Class> message) override { Exercise(*message); return 0; }
    EXERCISE(AcceptCall)
    EXERCISE(AcceptCallRejected)
    EXERCISE(AgentLoginConfirmation)
    EXERCISE(AgentLoginRejected)
    EXERCISE(AgentLoginRequest)
    EXERCISE(AgentLogoffConfirmation)
    EXERCISE(CallAgentRejected)
    EXERCISE(CallAgentRequest)
    EXERCISE(CancelMeetingInvitation)
    EXERCISE(ChangeStatusConfirmation)
    EXERCISE(ChangeStatusRejected)
    EXERCISE(ClientRegistrationConfirmation)
    EXERCISE(ClientRegistrationRejected)
    EXERCISE(ClientRegistrationRequest)
    EXERCISE(ConferenceRoster)
    EXERCISE(ConferenceWrapupConfirmation)
    EXERCISE(ConferenceWrapupRequest)
    EXERCISE(ContactAgentRejected)
    EXERCISE(ContactAgentRequest)
    EXERCISE(Disconnect)
    EXERCISE(DisconnectAgent)
    EXERCISE(EMailResponse)
    EXERCISE(HoldOnRejected)
    EXERCISE(InConferenceConfirmation)
    EXERCISE(InitSessionRequest)
    EXERCISE(InitSessionResponse)
    EXERCISE(InviteInConferenceConfirmation)
    EXERCISE(InviteInConferenceRejected)
    EXERCISE(InviteInConferenceRequest)
    EXERCISE(JoinConference)
    EXERCISE(JoinConferenceRejected)
    EXERCISE(JoinMeetingInvitation)
    EXERCISE(JoinMeetingRejected)
    EXERCISE(JoinMeetingRequest)
    EXERCISE(LeaveConference)
    EXERCISE(LeftConferenceConfirmation)
    EXERCISE(MissedCallMessage)
    EXERCISE(NewCallNotification)
    EXERCISE(OnlineStatusUpdate)
    EXERCISE(QueueStatus)
    EXERCISE(RetransmitFileRequest)
    EXERCISE(ReturnToClientRejected)
    EXERCISE(StartMeetingRejected)
    EXERCISE(StartMeetingRequest)
    EXERCISE(SwitchCallRejected)
    EXERCISE(TimeoutExpired)
    EXERCISE(TransferCallRejected)
    EXERCISE(TransferCallRequest)
    EXERCISE(TransferToMailBox)
    EXERCISE(TransmitFile)
    EXERCISE(UserDataUpdateRequest)
    EXERCISE(UserDataUpdateResponse)
#undef EXERCISE
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ExercisingInterface handlers;
    RegisterInterface(&handlers);

    // Every class decodes the bytes as a frame of its own.
    for (const ZQKMessageType& type : MessageTypes()) {
        if (type.create != nullptr) {
            auto message = type.create();
            message->Append(data, static_cast<std::uint32_t>(size));
            message->Decode();
            Exercise(*message);
        }
    }

    // The first byte picks the read sizes; the rest is the stream.
    if (size == 0) {
        return 0;
    }
    const std::size_t step = 1 + data[0] % 64;
    ZQKConnection connection;
    try {
        for (std::size_t at = 1; at < size; at += step) {
            const std::size_t piece = step < size - at ? step : size - at;
            OnBytesReceived(connection, data + at, static_cast<std::uint32_t>(piece));
        }
    } catch (const ZQKCodecException&) {
        // The stream ends here, as the channel closes the connection.
    }
    return 0;
}
