/*
 * Connects the protocol codec with the JX channels in both directions. An incoming message is
 * looked up by its name, and the function registered for it checks the channel, logs the text and
 * calls the matching JXChannel method. Outgoing messages arrive here already sealed and are
 * written to their channel. One instance serves the process and installs itself in the codec when
 * it is made.
 */
#include "corvex/servers/jx/JXProtocolInterface.h"

#include "ctl/ReportCenter.h"
#include "corvex/servers/jx/Codec.h"
#include "corvex/servers/jx/JXChannel.h"
#include "corvex/servers/jx/ProtocolException.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"

namespace {

constexpr std::int32_t IncomingMessageCode = 5700;

// Session, glimra and display replies are accepted only by a channel whose IsMediaServerControl is
// true; the connect and register replies go to any JXChannel.
enum class Needs { AnyJXChannel, MediaServerControl };

using ChannelHandler = void (JXChannel::*)(protocol::Message*);

constexpr struct {
    const char* name;
    Needs needs;
    ChannelHandler handler;
} kHandlers[] = {
    {"InitialConnectRJ", Needs::AnyJXChannel, &JXChannel::InitialConnectRJ},
    {"InitialConnectRS", Needs::AnyJXChannel, &JXChannel::InitialConnectRS},
    {"RegisterRJ", Needs::AnyJXChannel, &JXChannel::RegisterRJ},
    {"RegisterRS", Needs::AnyJXChannel, &JXChannel::RegisterRS},
    {"SessionRS", Needs::MediaServerControl, &JXChannel::SessionRS},
    {"SessionRJ", Needs::MediaServerControl, &JXChannel::SessionRJ},
    {"GlimraStartRS", Needs::MediaServerControl, &JXChannel::GlimraStartRS},
    {"GlimraStopRS", Needs::MediaServerControl, &JXChannel::GlimraStopRS},
    {"GlimraInviteRQ", Needs::MediaServerControl, &JXChannel::GlimraInviteRQ},
    {"DisplayConnectedRS", Needs::MediaServerControl, &JXChannel::DisplayConnectedRS},
    {"GlimraChangeParamsRS", Needs::MediaServerControl, &JXChannel::GlimraChangeParamsRS},
};

// Secrets never reach the log, personal fields only when the settings ask.
ctl::String LoggedText(const protocol::Message& message)
{
    ctl::String text;
    message.GetText(text);
    return corvex::LoggedMessageText(text);
}

}  // namespace

// The static local is built on the first call, and each JXChannel constructor calls this, so the
// handlers exist before the first message.
JXProtocolInterface& JXProtocolInterface::Instance()
{
    static JXProtocolInterface instance;
    return instance;
}

JXProtocolInterface::JXProtocolInterface()
{
    protocol::Codec::Install(this);
    for (const auto& row : kHandlers) {
        Register(row.name, [row](protocol::ProtocolEntity* entity, protocol::Message* message) {
            auto* channel = dynamic_cast<JXChannel*>(entity);
            // A SessionRS on a channel that is not a media server control ends here. The exception
            // passes through Codec::Receive to JXChannel::OnMessage, which reports it, and the
            // handler does not run.
            if (!channel || (row.needs == Needs::MediaServerControl && !channel->IsMediaServerControl()))
                throw protocol::ProtocolException::Make(protocol::ProtocolException::NoHandler, row.name);
            if (corvex::IsLogEnabled(IncomingMessageCode))
                ctl::ReportCenter::Dispatch(corvex::LogInfo(corvex::LogInfo::TextKind, IncomingMessageCode,
                                                    LoggedText(*message).c_str(),
                                                    reinterpret_cast<std::uintptr_t>(channel)));
            (channel->*row.handler)(message);
        });
    }
}

// Without a codec instance there is no interface: later sends are dropped and later receives throw
// NoHandler.
JXProtocolInterface::~JXProtocolInterface()
{
    protocol::Codec::Release();
}

// The message is freed when this returns, so its bytes are valid only during Send. An entity that
// is no JXChannel has its message dropped without an error.
void JXProtocolInterface::SendBytes(protocol::ProtocolEntity* entity, std::unique_ptr<protocol::Message> message)
{
    if (auto* channel = dynamic_cast<JXChannel*>(entity))
        channel->Send(message->data, message->size);
}
