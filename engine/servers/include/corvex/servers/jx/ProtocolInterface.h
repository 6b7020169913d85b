#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "corvex/servers/jx/Message.h"

namespace protocol {

class ProtocolEntity;

// What the process does with JX messages: a handler per message name, and how
// a sealed message reaches an entity's socket. The table is filled during
// start-up and only read afterwards, so it takes no lock.
class ProtocolInterface {
public:
    using Handler = std::function<void(ProtocolEntity*, Message*)>;

    ProtocolInterface() = default;
    ProtocolInterface(const ProtocolInterface&) = delete;
    ProtocolInterface& operator=(const ProtocolInterface&) = delete;
    virtual ~ProtocolInterface() = default;

    // Writes the message's L bytes to the entity's connection; the message is
    // gone afterwards whatever happened.
    virtual void SendBytes(ProtocolEntity* entity, std::unique_ptr<Message> message) = 0;

    // Calls the handler registered under the name; ProtocolException 1 when
    // there is none. The caller keeps the message.
    void Dispatch(const std::string& name, ProtocolEntity* entity, Message* message) const;

protected:
    void Register(const std::string& name, Handler handler) { handlers_[name] = std::move(handler); }

private:
    std::map<std::string, Handler> handlers_;
};

}  // namespace protocol
