#pragma once

#include <memory>

#include "ctl/SecurityCodec.h"
#include "corvex/servers/jx/Message.h"

namespace protocol {

// The protocol side of a JX connection: the bytes received that do not yet make
// a whole message, and the two ciphers. Both ciphers are null while the
// connection speaks plain text.
class ProtocolEntity {
public:
    ProtocolEntity() = default;
    ProtocolEntity(const ProtocolEntity&) = delete;
    ProtocolEntity& operator=(const ProtocolEntity&) = delete;
    virtual ~ProtocolEntity() = default;

    // One complete message, to be dispatched; the entity owns it from now on.
    virtual void OnMessage(std::unique_ptr<Message> message) = 0;

    // Replaces both ciphers (either may be null); from then on every message in
    // both directions is ciphered with them.
    void SetCodecs(std::unique_ptr<ctl::SecurityCodec> receive, std::unique_ptr<ctl::SecurityCodec> send)
    {
        receiveCodec = std::move(receive);
        sendCodec = std::move(send);
    }

    std::unique_ptr<Message> pending;
    std::unique_ptr<ctl::SecurityCodec> receiveCodec;
    std::unique_ptr<ctl::SecurityCodec> sendCodec;
};

}  // namespace protocol
