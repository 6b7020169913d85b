#pragma once

#include <cstdint>

#include "corvex/interfaces/IOutgoingConnection_adaptor.h"
#include "corvex/shell/HeldObject.h"

namespace corvex {

// A root object's outgoing connection: an id from the module's counter and no
// members of its own.
class OutgoingConnection final : public HeldObject<com::velmora::CorvexAPI::IOutgoingConnection_adaptor> {
public:
    OutgoingConnection(platform::automation::Server& server, std::uint32_t id)
        : HeldObject(server, "OutgoingConnection", id), id_(id)
    {
    }

    std::uint32_t ConnectionId() const { return id_; }

private:
    std::uint32_t id_;
};

}  // namespace corvex
