/*
 * Publishes the class factory at the server's root path and forwards instance creation and locking
 * to the server together with the calling client, so that the server can tell its clients apart.
 */
#include "corvex/shell/ClassFactoryObject.h"

#include "platform/automation/Server.h"

namespace corvex {

ClassFactoryObject::ClassFactoryObject(platform::automation::Server& server)
    : AdaptorInterfaces(server.Connection(), server.RootPath()), server_(server)
{
    registerAdaptor();
}

ClassFactoryObject::~ClassFactoryObject()
{
    unregisterAdaptor();
}

sdbus::ObjectPath ClassFactoryObject::CreateInstance(const std::string& progId)
{
    return server_.CreateInstance(progId, platform::automation::Server::Caller(getObject()));
}

void ClassFactoryObject::LockServer(const bool& lock)
{
    server_.LockServer(lock, platform::automation::Server::Caller(getObject()));
}

}  // namespace corvex
