#include "corvex/servers/jx/Codec.h"

#include "ctl/String.h"
#include "corvex/servers/jx/ProtocolEntity.h"
#include "corvex/servers/jx/ProtocolException.h"
#include "corvex/servers/jx/ProtocolInterface.h"

namespace protocol {

Codec* Codec::instance_ = nullptr;

void Codec::Install(ProtocolInterface* handlers)
{
    if (instance_)
        instance_->handlers_ = handlers;
    else
        instance_ = new Codec(handlers);
}

void Codec::Release()
{
    delete instance_;
    instance_ = nullptr;
}

ProtocolInterface* Codec::Interface()
{
    return instance_ ? instance_->handlers_ : nullptr;
}

void Codec::Send(ProtocolEntity* entity, std::unique_ptr<Message> message)
{
    message->Seal(entity->sendCodec.get());
    if (ProtocolInterface* handlers = Interface())
        handlers->SendBytes(entity, std::move(message));
}

void Codec::Receive(ProtocolEntity* entity, Message* message)
{
    message->OpenBody(entity->receiveCodec.get());
    // The length counted the NUL; a body that does not end in it was not made
    // by a peer of ours (or deciphered with the wrong key).
    if (message->size == 0 || message->data[message->size - 1] != 0)
        throw ProtocolException::Make(ProtocolException::BadMessage);
    ctl::String name;
    try {
        message->GetValue("MID", name);
    } catch (const ctl::XMLException&) {
        throw ProtocolException::Make(ProtocolException::BadMessage);
    }
    ProtocolInterface* handlers = Interface();
    if (!handlers)
        throw ProtocolException::Make(ProtocolException::NoHandler, name.c_str());
    handlers->Dispatch(name, entity, message);
}

void Send(ProtocolEntity* entity, std::unique_ptr<Message> message)
{
    Codec::Send(entity, std::move(message));
}

void Receive(ProtocolEntity* entity, Message* message)
{
    Codec::Receive(entity, message);
}

void FeedBytes(ProtocolEntity* entity, const void* bytes, std::uint32_t count)
{
    if (!entity->pending)
        entity->pending = Message::Empty();
    entity->pending->Append(bytes, count);

    // Every message is split off with one copy; the rest stays in the one
    // pending buffer, whose header is deciphered once when its 41st byte is in.
    for (;;) {
        Message& pending = *entity->pending;
        pending.OpenHeader(entity->receiveCodec.get());
        const std::uint32_t length = pending.GetLength();
        if (length == 0 || length > pending.size)
            return;
        if (length == pending.size) {
            entity->OnMessage(std::move(entity->pending));
            return;
        }
        std::unique_ptr<Message> message = Message::Empty();
        message->Append(pending.data, length);
        message->headerDeciphered = true;
        pending.Erase(0, length);
        pending.headerDeciphered = false;
        // The handler may install the ciphers (the key exchange): the rest is
        // deciphered with whatever the entity holds after it returns.
        entity->OnMessage(std::move(message));
        if (!entity->pending)
            return;
    }
}

}  // namespace protocol
