/*
 * Keeps one record per conference id in a map that the registry owns, with the lock taken around
 * each access to it. Records enter as copies of a call or of a media server join, stamped with
 * their owner, and leave singly, by owner or all together. Lookups hand out copied values rather
 * than pointers, so a caller holds nothing that a later removal could invalidate.
 */
#include "corvex/media/ConferenceManager.h"

#include <algorithm>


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
    // The id is copied first because the next line moves from the record that holds it.
    const ctl::GlobalUniqueId id = record->conferenceId;
    // An id already present keeps its record, and the new one is discarded without a report to the
    // caller.
    conferences_.try_emplace(id, std::move(record));
}

void ConferenceManager::AddFromCall(const Conference& call, std::uint32_t owner)
{
    auto record = std::make_unique<Conference>(call);
    record->owner = owner;
    Add(std::move(record));
}

void ConferenceManager::AddFromMediaServerData(const Conference& join, std::uint32_t owner)
{
    auto record = std::make_unique<Conference>(join);
    record->owner = owner;
    // A join made from media server data carries no user, so GetUserId succeeds for such a record
    // but yields a value-initialized id.
    record->userId = {};
    record->lineFlag = false;
    Add(std::move(record));
}

void ConferenceManager::Remove(const ctl::GlobalUniqueId& conferenceId)
{
    ctl::ScopedLock guard(lock_);
    conferences_.erase(conferenceId);
}

std::vector<Conference> ConferenceManager::RemoveAllOf(std::uint32_t owner)
{
    std::vector<Conference> removed;
    ctl::ScopedLock guard(lock_);
    // Each match is copied out before it is erased, all under one lock. With records of owners 1,
    // 2 and 1, a call for owner 1 returns two copies and leaves the record of owner 2.
    std::erase_if(conferences_, [&](const auto& entry) {
        if (entry.second->owner != owner)
            return false;
        removed.push_back(*entry.second);
        return true;
    });
    return removed;
}

void ConferenceManager::Clear()
{
    ctl::ScopedLock guard(lock_);
    conferences_.clear();
}

bool ConferenceManager::HasActive()
{
    ctl::ScopedLock guard(lock_);
    return std::ranges::any_of(conferences_, [](const auto& entry) { return !entry.second->held; });
}

bool ConferenceManager::HoldsLine(std::uint32_t owner, std::int32_t line)
{
    ctl::ScopedLock guard(lock_);
    return line != 0 && std::ranges::any_of(conferences_, [&](const auto& entry) {
               return entry.second->owner == owner && entry.second->line == line;
           });
}

template <typename Change>
bool ConferenceManager::Update(const ctl::GlobalUniqueId& conferenceId, Change change)
{
    ctl::ScopedLock guard(lock_);
    const auto found = conferences_.find(conferenceId);
    if (found == conferences_.end())
        return false;
    // The change runs while the lock is held, so no other thread sees the record half changed or
    // removes it meanwhile.
    change(*found->second);
    return true;
}

bool ConferenceManager::SetHeld(const ctl::GlobalUniqueId& conferenceId, bool held)
{
    return Update(conferenceId, [held](Conference& record) { record.held = held; });
}

bool ConferenceManager::IsHeld(const ctl::GlobalUniqueId& conferenceId)
{
    ctl::ScopedLock guard(lock_);
    const auto found = conferences_.find(conferenceId);
    return found != conferences_.end() && found->second->held;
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
    // A 0 can mean an unknown conference or a stored 0; Contains tells them apart.
    return found == conferences_.end() ? 0 : found->second->requestId;
}

bool ConferenceManager::SetRequestId(const ctl::GlobalUniqueId& conferenceId, std::uint32_t requestId)
{
    return Update(conferenceId, [requestId](Conference& record) { record.requestId = requestId; });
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
    // On failure the caller's userId is left as it was.
    if (found == conferences_.end())
        return false;
    userId = found->second->userId;
    return true;
}

}  // namespace cxa
