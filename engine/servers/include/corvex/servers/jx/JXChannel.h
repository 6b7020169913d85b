#pragma once

#include <memory>

#include "corvex/servers/jx/BidirectionalChannel.h"
#include "corvex/servers/jx/Message.h"
#include "corvex/servers/jx/ProtocolEntity.h"

// A connection that speaks JX: the gatekeeper channel and the media server's
// control connection. Received messages are dispatched by name through the
// process-wide JX interface to the handlers below; a channel overrides those of
// its own conversation.
class JXChannel : public BidirectionalChannel, public protocol::ProtocolEntity {
public:
    JXChannel();

    void OnIdle() override {}
    std::int32_t GetIdleTimeout() override { return -1; }

    virtual void InitialConnectRS(protocol::Message* message) = 0;
    virtual void InitialConnectRJ(protocol::Message* message) = 0;
    virtual void RegisterRS(protocol::Message* message) = 0;
    virtual void RegisterRJ(protocol::Message* message) = 0;
    virtual void SessionRS(protocol::Message* message) = 0;
    virtual void SessionRJ(protocol::Message* message) = 0;
    virtual void GlimraStartRS(protocol::Message* message) = 0;
    virtual void GlimraStopRS(protocol::Message* message) = 0;
    virtual void GlimraInviteRQ(protocol::Message* message) = 0;
    virtual void DisplayConnectedRS(protocol::Message* message) = 0;
    virtual void GlimraChangeParamsRS(protocol::Message* message) = 0;

    // Whether this is a media server's control connection, the only kind that
    // takes the media server's messages.
    virtual bool IsMediaServerControl() const { return false; }

    // Dispatches the message and deletes it. A message that cannot be handled
    // (no or unknown MID, a name of the other kind of channel, a body that does
    // not decipher) is reported and dropped; the connection stays.
    void OnMessage(std::unique_ptr<protocol::Message> message) override;
};
