/*
 * A logical channel that opens only if it already has a socket, and then sends bytes straight
 * through it.
 */
#include "h323/T120Channel.h"

namespace h323 {

T120Channel::T120Channel(H323Connection& connection, H323Capability& capability)
    : H323Channel(connection, capability)
{
}

T120Channel::~T120Channel() = default;

bool T120Channel::OnSendingPDU(h245::OpenLogicalChannel&)
{
    return false;
}

bool T120Channel::Start()
{
    return Open();
}

bool T120Channel::Open()
{
    opened_ = socket_ != nullptr;
    return opened_;
}

// Without a socket this returns false and writes nothing.
bool T120Channel::Send(const ctl::MemoryBuffer& bytes)
{
    return socket_ != nullptr && socket_->Write(bytes.data, bytes.size);
}

}  // namespace h323
