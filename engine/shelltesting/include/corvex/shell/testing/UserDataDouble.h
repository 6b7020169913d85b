/*
 * Publishes one row of a recordset as a D-Bus object with read-only properties. The constructor
 * copies the row's values into members, and the property getters answer from those copies, so
 * later reads do not touch the recordset. Reader() wraps construction in a callable of the
 * engine's reader type.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

#include "corvex/cache/Recordset.h"
#include "platform/automation/Object.h"
#include "platform/automation/Server.h"
#include "corvex/shell/UserDataReader.h"

namespace bustest {

// A stand-in for the engine's read-only user-data objects: a few IUserData
// properties taken from the row, as the directory objects hand them out.
class UserDataDouble final : public platform::automation::Object {
public:
    static constexpr const char* Interface = "com.velmora.CorvexAPI.IUserData";

    // The base is built first, so Path() is ready when object_ is created on it.
    UserDataDouble(platform::automation::Server& server, const corvex::Recordset& rows, bool withOnlineStatus)
        : platform::automation::Object(server, server.MakePath("UserData", server.NextSerial())),
          object_(sdbus::createObject(server.Connection(), Path())),
          userId_(rows.GetText("UserID")),
          firstName_(rows.GetText("FirstName")),
          lastName_(rows.GetText("LastName"))
    {
        // Without the flag the column is not read; the property is registered all the same and
        // answers 0.
        if (withOnlineStatus)
            rows.GetLong("OnlineStatus", onlineStatus_);
        object_->registerMethod("Release")
            .onInterface("com.velmora.CorvexAPI.IUnknown")
            .implementedAs([this] { Owner().ReleaseFor(*this, platform::automation::Server::Caller(*object_)); });
        object_->registerProperty("UserID").onInterface(Interface).withGetter([this] { return userId_; });
        object_->registerProperty("FirstName").onInterface(Interface).withGetter([this] { return firstName_; });
        object_->registerProperty("LastName").onInterface(Interface).withGetter([this] { return lastName_; });
        object_->registerProperty("OnlineStatus").onInterface(Interface).withGetter([this] { return onlineStatus_; });
        object_->registerProperty("ReadOnly").onInterface(Interface).withGetter([] { return true; });
        // The handlers capture this, so they go live only here, after every value is set.
        object_->finishRegistration();
    }
    // Unregistering first keeps getters from running on strings already destroyed.
    ~UserDataDouble() override { object_->unregister(); }

    static corvex::UserDataReader Reader()
    {
        // Captures nothing, so the reader depends on no existing double; it hands out a raw
        // pointer and keeps none.
        return [](platform::automation::Server& server, const corvex::Recordset& rows, bool withOnlineStatus) {
            return new UserDataDouble(server, rows, withOnlineStatus);
        };
    }

private:
    std::unique_ptr<sdbus::IObject> object_;
    std::string userId_;
    std::string firstName_;
    std::string lastName_;
    std::int32_t onlineStatus_ = 0;
};

}  // namespace bustest
