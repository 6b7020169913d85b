/*
 * Reports each object's making and end to its server, which counts them, and passes the last
 * release on for deletion.
 */
#include "platform/automation/Object.h"

#include "platform/automation/Server.h"

namespace platform::automation {

Object::Object(Server& server, std::string path) : server_(server), path_(std::move(path))
{
    server_.Added(*this);
}

Object::~Object()
{
    server_.Removed(*this);
}

void Object::Release()
{
    if (references_ > 0 && --references_ == 0)
        server_.Retire(*this);
}

}  // namespace platform::automation
