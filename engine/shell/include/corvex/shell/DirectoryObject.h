#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ctl/XMLDocument.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "platform/automation/HResult.h"
#include "platform/automation/Object.h"
#include "platform/automation/Server.h"
#include "corvex/shell/Corvex.h"

namespace corvex {

// What the directory and inbox objects share on the bus: a path of their kind
// (<root>/<kind>/<serial>), IUnknown.Release for the caller, the check that a
// method's caller holds the object, and the hand-out of a new item object to
// that caller. The derived class registers its adaptors at the end of its
// constructor and unregisters them in its destructor.
template <class... Adaptors>
class DirectoryObject : public platform::automation::Object,
                        public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor, Adaptors...> {
protected:
    using Bus = sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor, Adaptors...>;

    DirectoryObject(platform::automation::Server& server, std::string_view kind)
        : platform::automation::Object(server, server.MakePath(kind, server.NextSerial())),
          Bus(server.Connection(), Path())
    {
    }

    std::string Caller() const { return platform::automation::Server::Caller(this->getObject()); }

    // Fails the call unless its caller holds this object.
    void CheckCaller() { Owner().CheckHolder(*this, Caller()); }

    [[noreturn]] void Fail(std::uint32_t result, const std::string& message = {}) { Owner().Fail(result, message); }

    // The caller's reference to an item just made; "/" (no object) for none.
    sdbus::ObjectPath HandOutToCaller(platform::automation::Object* item)
    {
        if (!item)
            return sdbus::ObjectPath("/");
        Owner().HandOut(*item, Caller());
        return sdbus::ObjectPath(item->Path());
    }

private:
    void Release() override { Owner().ReleaseFor(*this, Caller()); }
};

// A request document of the root object: CX.ID its id, CON.ID the connection id
// of its home connection (0 without one). The caller hands it to the shell.
inline ctl::XMLDocument* NewRootRequest(const Corvex& root)
{
    auto* request = new ctl::XMLDocument;
    request->SetValue("CX.ID", static_cast<std::uint32_t>(root.Id()));
    request->SetValue("CON.ID", root.GetConnectionId());
    return request;
}

}  // namespace corvex
