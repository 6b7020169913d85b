#include "media/ConferenceManager.h"

#include "servers/zqk/CallMessages.h"
#include "servers/zqk/ConferenceMessages.h"

namespace cxa {

ConferenceManager::~ConferenceManager() = default;

ConferenceManager& ConferenceManager::Instance()
{
    static ConferenceManager registry;
    return registry;
}

void ConferenceManager::Add(std::unique_ptr<Conference> record)
{
    ctl::ScopedLock guard(lock_);
    const ctl::GlobalUniqueId id = record->conferenceId;
    conferences_.try_emplace(id, std::move(record));
}

void ConferenceManager::AddFromCall(const qsp::NewCallNotification& call, std::uint32_t owner)
{
    auto record = std::make_unique<Conference>();
    record->owner = owner;
    record->conferenceId = call.ConferenceID;
    record->userId = call.CallerID;
    record->applicationType = call.ApplicationType;
    record->role = call.ConferenceRole;
    record->conferenceType = call.ConferenceType;
    record->lineFlag = call.IsSecondLineCall;
    record->requestId = call.RequestID;
    Add(std::move(record));
}

void ConferenceManager::AddFromMediaServerData(const qsp::JoinConference& join, std::uint32_t owner)
{
    auto record = std::make_unique<Conference>();
    record->owner = owner;
    record->conferenceId = join.ConferenceID;
    record->applicationType = join.ApplicationType;
    record->role = join.ConferenceRole;
    record->conferenceType = join.ConferenceType;
    record->requestId = join.RequestID;
    Add(std::move(record));
}

void ConferenceManager::Remove(const ctl::GlobalUniqueId& conferenceId)
{
    ctl::ScopedLock guard(lock_);
    conferences_.erase(conferenceId);
}

void ConferenceManager::RemoveAllOf(std::uint32_t owner)
{
    ctl::ScopedLock guard(lock_);
    std::erase_if(conferences_, [owner](const auto& entry) { return entry.second->owner == owner; });
}

void ConferenceManager::Clear()
{
    ctl::ScopedLock guard(lock_);
    conferences_.clear();
}

bool ConferenceManager::HasAny()
{
    ctl::ScopedLock guard(lock_);
    return !conferences_.empty();
}

bool ConferenceManager::Contains(const ctl::GlobalUniqueId& conferenceId)
{
    ctl::ScopedLock guard(lock_);
    return conferences_.contains(conferenceId);
}

std::uint32_t ConferenceManager::GetRequestId(const ctl::GlobalUniqueId& conferenceId)
{
    ctl::ScopedLock guard(lock_);
    const auto found = conferences_.find(conferenceId);
    return found == conferences_.end() ? 0 : found->second->requestId;
}

bool ConferenceManager::SetRequestId(const ctl::GlobalUniqueId& conferenceId, std::uint32_t requestId)
{
    ctl::ScopedLock guard(lock_);
    const auto found = conferences_.find(conferenceId);
    if (found == conferences_.end())
        return false;
    found->second->requestId = requestId;
    return true;
}

std::int32_t ConferenceManager::GetRole(const ctl::GlobalUniqueId& conferenceId)
{
    ctl::ScopedLock guard(lock_);
    const auto found = conferences_.find(conferenceId);
    return found == conferences_.end() ? 0 : found->second->role;
}

bool ConferenceManager::GetUserId(const ctl::GlobalUniqueId& conferenceId, ctl::GlobalUniqueId& userId)
{
    ctl::ScopedLock guard(lock_);
    const auto found = conferences_.find(conferenceId);
    if (found == conferences_.end())
        return false;
    userId = found->second->userId;
    return true;
}

}  // namespace cxa
