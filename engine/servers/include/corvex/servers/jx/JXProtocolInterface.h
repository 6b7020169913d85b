#pragma once

#include <memory>

#include "corvex/servers/jx/ProtocolInterface.h"

// The process's one JX interface: the handler table from message name to the
// handler of a JX channel, and the socket write of sealed messages.
class JXProtocolInterface : public protocol::ProtocolInterface {
public:
    // The instance, created (and installed in the codec) on first use; the
    // codec is released when the process ends.
    static JXProtocolInterface& Instance();

    ~JXProtocolInterface() override;

    // Writes the message with the channel's NetworkConnection::Send, which
    // reports a failed write itself.
    void SendBytes(protocol::ProtocolEntity* entity, std::unique_ptr<protocol::Message> message) override;

private:
    JXProtocolInterface();
};
