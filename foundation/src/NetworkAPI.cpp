/*
 * Adapts the raw Receive and Send to MemoryBuffer and hands socket events on to the owning
 * channel. Events are dropped while there is no owner.
 */
#include "ctl/NetworkAPI.h"

#include <memory>

#include "ctl/MemoryBuffer.h"
#include "ctl/NetworkChannel.h"

namespace ctl {

std::int32_t NetworkAPI::Receive(MemoryBuffer& buffer, std::uint32_t length, Event* event)
{
    // At least one byte is allocated, so a zero length still passes a usable pointer.
    const auto area = std::make_unique<unsigned char[]>(length > 0 ? length : 1);
    const std::int32_t received = Receive(area.get(), length, event);
    // The old content goes even when nothing arrives: a zero or negative result is returned with
    // an empty buffer.
    buffer.size = 0;
    if (received > 0)
        buffer.Append(area.get(), static_cast<std::uint32_t>(received));
    return received;
}

std::int32_t NetworkAPI::Send(const MemoryBuffer& buffer, Event* event)
{
    return Send(buffer.data, buffer.size, event);
}

void NetworkAPI::OnReceive(std::int32_t error)
{
    if (owner)
        owner->OnReceive(error);
}

void NetworkAPI::OnSend(std::int32_t error)
{
    if (owner)
        owner->OnSend(error);
}

void NetworkAPI::OnAccept(std::int32_t error)
{
    if (owner)
        owner->OnAccept(error);
}

void NetworkAPI::OnConnect(std::int32_t error)
{
    if (owner)
        owner->OnConnect(error);
}

void NetworkAPI::OnClose(std::int32_t error)
{
    if (owner)
        owner->OnClose(error);
}

}  // namespace ctl
