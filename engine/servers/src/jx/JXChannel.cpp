/*
 * Makes sure the message handlers are registered before a JX channel receives anything, and
 * reports a message that fails with a ProtocolException.
 */
#include "corvex/servers/jx/JXChannel.h"

#include "ctl/ReportCenter.h"
#include "corvex/servers/jx/Codec.h"
#include "corvex/servers/jx/JXProtocolInterface.h"
#include "corvex/servers/jx/ProtocolException.h"

JXChannel::JXChannel()
{
    JXProtocolInterface::Instance();
}

void JXChannel::OnMessage(std::unique_ptr<protocol::Message> message)
{
    try {
        protocol::Receive(this, message.get());
    } catch (const protocol::ProtocolException& error) {
        ctl::ReportCenter::Dispatch(error);
    }
}
