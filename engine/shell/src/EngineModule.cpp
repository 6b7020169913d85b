/*
 * Holds what the engine's objects share: the id counter, the list of live Corvex objects and the
 * reader that builds user objects from rows. Other code names a Corvex by its id, and the module
 * looks it up and acts on it under one lock. AddCorvex and RemoveCorvex decide what such a lookup
 * can find, so an id whose object has been removed simply fails.
 */
#include "corvex/shell/EngineModule.h"

#include <algorithm>

#include "corvex/cache/Recordset.h"
#include "ctl/XMLDocument.h"
#include "platform/msgloop/MessageLoop.h"
#include "corvex/shell/Corvex.h"
#include "corvex/shell/UserData.h"

namespace corvex {

EngineModule::EngineModule()
    : adapter_(*this),
      // The directory objects hand out the read-only user-data objects of
      // their rows.
      userDataReader_([](platform::automation::Server& server, const Recordset& rows, bool withOnlineStatus)
                          -> platform::automation::Object* { return UserData::FromRow(server, rows, withOnlineStatus); })
{
}

EngineModule::~EngineModule() = default;

std::int32_t EngineModule::NextCorvexId()
{
    ctl::ScopedLock guard(lock_);
    // Returns the value before the increment: after ResetIds the next calls give 1, then 2.
    return nextId_++;
}

void EngineModule::ResetIds()
{
    ctl::ScopedLock guard(lock_);
    nextId_ = 1;
}

void EngineModule::AddCorvex(Corvex* corvex)
{
    ctl::ScopedLock guard(lock_);
    objects_.Add(corvex);
}

void EngineModule::RemoveCorvex(Corvex* corvex)
{
    ctl::ScopedLock guard(lock_);
    // The list offers no removal of its own: it is rebuilt without the object.
    ctl::List<Corvex*> kept;
    // Only the first match is dropped, so an object added twice stays in the list once. An unknown
    // pointer leaves the list as it was.
    bool removed = false;
    for (Corvex* object : objects_) {
        if (!removed && object == corvex)
            removed = true;
        else
            kept.Add(object);
    }
    objects_ = std::move(kept);
}

// Takes no lock itself. The methods below hold lock_ from before the lookup until they are done
// with the pointer, because RemoveCorvex could otherwise take the object out in between.
Corvex* EngineModule::FindCorvex(std::uint32_t id)
{
    for (Corvex* object : objects_)
        if (static_cast<std::uint32_t>(object->Id()) == id)
            return object;
    return nullptr;
}

bool EngineModule::PostToCorvex(std::uint32_t id, std::uint32_t message, std::uintptr_t parameter,
                                ctl::XMLDocument* document)
{
    // The object leaves the list under this lock before its window goes, so a
    // window found here still exists while the message is posted.
    ctl::ScopedLock guard(lock_);
    Corvex* object = FindCorvex(id);
    return object && platform::msgloop::PostMessage(object->Window(), message, parameter,
                                          reinterpret_cast<std::intptr_t>(document));
}

bool EngineModule::GetCorvexUserId(std::uint32_t id, ctl::GlobalUniqueId& userId)
{
    ctl::ScopedLock guard(lock_);
    Corvex* object = FindCorvex(id);
    if (!object)
        return false;
    // The id is copied out under the lock, so the caller never needs the object; on failure userId
    // stays untouched.
    userId = object->UserId();
    return true;
}

bool EngineModule::RefreshCorvexInbox(std::uint32_t id)
{
    ctl::ScopedLock guard(lock_);
    Corvex* object = FindCorvex(id);
    if (!object)
        return false;
    // The lock is held for the whole reload, so other threads that need it wait until the inbox
    // has been read.
    object->ReloadInbox();
    return true;
}

std::uint32_t EngineModule::GetGlimraBandwidth(const ctl::GlobalUniqueId& userId)
{
    ctl::String owner;
    userId.ToString(owner);
    Recordset rows;
    if (!cache_.OpenApplicationData(owner, rows) || !rows.HasRow())
        return 0;
    // Starts at 0, the same answer that a failed read or a user without a row gives.
    std::int32_t bandwidth = 0;
    rows.GetLong("GlimraBandwidth", bandwidth);
    return static_cast<std::uint32_t>(bandwidth);
}

}  // namespace corvex
