#pragma once

#include <string>

#include "corvex/interfaces/IClassFactory_adaptor.h"

namespace platform::automation {
class Server;
}

namespace corvex {

// The engine's class objects on the bus, at the server's root path.
class ClassFactoryObject final : public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IClassFactory_adaptor> {
public:
    explicit ClassFactoryObject(platform::automation::Server& server);
    ~ClassFactoryObject();

private:
    sdbus::ObjectPath CreateInstance(const std::string& progId) override;
    void LockServer(const bool& lock) override;

    platform::automation::Server& server_;
};

}  // namespace corvex
