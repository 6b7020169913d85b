#include "servers/jx/JXChannel.h"

#include "ctl/ReportCenter.h"
#include "servers/jx/Codec.h"
#include "servers/jx/JXProtocolInterface.h"
#include "servers/jx/ProtocolException.h"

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
