/*
 * Looks up the handler registered under a message's name and calls it with the entity and message,
 * or throws NoHandler when there is none.
 */
#include "corvex/servers/jx/ProtocolInterface.h"

#include "corvex/servers/jx/ProtocolException.h"

namespace protocol {

void ProtocolInterface::Dispatch(const std::string& name, ProtocolEntity* entity, Message* message) const
{
    const auto handler = handlers_.find(name);
    if (handler == handlers_.end())
        throw ProtocolException::Make(ProtocolException::NoHandler, name.c_str());
    handler->second(entity, message);
}

}  // namespace protocol
