#pragma once

#include <cstdint>
#include <memory>

#include "corvex/servers/jx/Message.h"

namespace protocol {

class ProtocolEntity;
class ProtocolInterface;

// The process-wide JX codec: the framing and ciphering of messages on every
// entity, and the interface that dispatches them. It exists from Install to
// Release; both run during start-up and exit only, so it takes no lock.
class Codec {
public:
    // Creates the codec on the first call; later calls replace the interface.
    static void Install(ProtocolInterface* handlers);
    static void Release();
    static ProtocolInterface* Interface();

    // Seals the message with the entity's send cipher and hands it to the
    // interface's SendBytes. Throws ProtocolException 2 or 3 when enciphering
    // fails; the message is deleted in every case.
    static void Send(ProtocolEntity* entity, std::unique_ptr<Message> message);
    // Deciphers the body with the entity's receive cipher and dispatches the
    // message by its MID. Throws ProtocolException 5 (body), 7 (no MID or no
    // NUL at the end) or 1 (no handler). The caller keeps the message.
    static void Receive(ProtocolEntity* entity, Message* message);

private:
    explicit Codec(ProtocolInterface* handlers) : handlers_(handlers) {}

    ProtocolInterface* handlers_;
    static Codec* instance_;
};

// Sends a complete message on the entity (see Codec::Send).
void Send(ProtocolEntity* entity, std::unique_ptr<Message> message);
// Appends received bytes to the entity's pending message and hands every message
// they complete to the entity's OnMessage, in order. Throws ProtocolException 4
// (a header that cannot be deciphered) or 6 (a header that is no JX header);
// the stream cannot be followed after either.
void FeedBytes(ProtocolEntity* entity, const void* bytes, std::uint32_t count);
// Dispatches one complete message (see Codec::Receive).
void Receive(ProtocolEntity* entity, Message* message);

}  // namespace protocol
