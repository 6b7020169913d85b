#include "shell/ClassFactoryObject.h"

#include "automation/Server.h"

ClassFactoryObject::ClassFactoryObject(automation::Server& server)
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
    return server_.CreateInstance(progId, automation::Server::Caller(getObject()));
}

void ClassFactoryObject::LockServer(const bool& lock)
{
    server_.LockServer(lock, automation::Server::Caller(getObject()));
}
