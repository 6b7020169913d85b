/*
 * Ties each JX channel to the shared protocol interface and turns a ProtocolException from a
 * received message into a report.
 */
#include "jx/JXChannel.h"

#include "ctl/ReportCenter.h"
#include "jx/Codec.h"
#include "jx/JXProtocolInterface.h"
#include "jx/ProtocolException.h"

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
