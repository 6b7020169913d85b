/*
 * Passes decoded messages on to the channel they came in on, and sends a message's raw bytes out
 * through its channel. Messages named in ZQKChannelMessages.inc go to the ZQKChannel method of the
 * same name, which takes ownership.
 */
#include "corvex/servers/zqk/ZQKProtocolInterface.h"

#include "corvex/servers/zqk/CallMessages.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKChannel.h"
#include "corvex/servers/zqk/ZQKCodec.h"

ZQKProtocolInterface& ZQKProtocolInterface::Instance()
{
    // Built on the first call; C++ makes that happen once even when several threads call together.
    static ZQKProtocolInterface instance;
    // Registered again on every call: a test interface registered meanwhile
    // must not keep the channels' messages from them.
    qsp::RegisterInterface(&instance);
    return instance;
}

ZQKProtocolInterface::ZQKProtocolInterface()
{
    qsp::RegisterInterface(this);
}

ZQKProtocolInterface::~ZQKProtocolInterface()
{
    qsp::UnregisterInterface();
}

// A connection that is no channel (none in the engine) drops the message.
#define ZQK_CHANNEL_HANDLER(Class)                                                                        \
    int ZQKProtocolInterface::On##Class(qsp::ZQKConnection& connection, std::unique_ptr<qsp::Class> message) \
    {                                                                                                     \
        if (auto* channel = dynamic_cast<ZQKChannel*>(&connection))                                       \
            channel->On##Class(std::move(message));                                                       \
        return 0;                                                                                         \
    }
#include "corvex/servers/zqk/ZQKChannelMessages.inc"
#undef ZQK_CHANNEL_HANDLER

// Sends the buffer as it stands. The result is 0 when the connection is no channel or the message
// has no buffer, otherwise what Send returns.
int ZQKProtocolInterface::SendRaw(qsp::ZQKConnection& connection, const qsp::ZQKMessage& message)
{
    auto* channel = dynamic_cast<ZQKChannel*>(&connection);
    if (!channel || !message.data)
        return 0;
    // The qualified name calls the base class's Send directly, past any Send of ZQKChannel itself.
    return channel->corvex::NetworkConnection::Send(message.data, message.size);
}
