#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "ctl/CriticalSection.h"
#include "ctl/GlobalUniqueId.h"

namespace cxa {

// One conference the engine takes part in, as the queue server described it.
class Conference {
public:
    virtual ~Conference() = default;

    std::uint32_t owner = 0;  // CON.ID of the home connection it belongs to
    ctl::GlobalUniqueId conferenceId{};
    ctl::GlobalUniqueId userId{};  // the caller; null when recorded from a join
    std::int32_t applicationType = 0;
    std::int32_t role = 0;
    std::int32_t conferenceType = 0;
    bool lineFlag = false;  // the call was offered on the second line
    std::int32_t line = 0;  // the line the user sees it on; 0 for none
    std::uint32_t requestId = 0;
    // Put on hold: its line still shows it, its media are closed, and it
    // blocks no call of the user's.
    bool held = false;
};

// The registry of the engine's conferences, keyed by conference id. Every
// operation takes the registry's lock for its whole run; records never leave
// it, the look-ups copy values out.
//
// The engine keeps one registry for its whole run: each home connection's
// records are removed when that connection disconnects, so a new sign-in finds
// none of an earlier one's, while a connection still ending never loses the
// registry it is cleaning up.
class ConferenceManager {
public:
    ConferenceManager() = default;
    ConferenceManager(const ConferenceManager&) = delete;
    ConferenceManager& operator=(const ConferenceManager&) = delete;
    virtual ~ConferenceManager();

    static ConferenceManager& Instance();

    // Records the conference when its id is new; a known id keeps its record.
    // A call notification's record carries the caller and the line; a
    // JoinConference message's carries neither, and both stay cleared.
    void AddFromCall(const Conference& call, std::uint32_t owner);
    void AddFromMediaServerData(const Conference& join, std::uint32_t owner);
    void Remove(const ctl::GlobalUniqueId& conferenceId);
    // The owner's conferences it removed.
    std::vector<Conference> RemoveAllOf(std::uint32_t owner);
    // Forgets every record (the shell stops).
    void Clear();

    // Whether a conference not on hold is recorded.
    bool HasActive();
    // Whether one of the owner's conferences, on hold or not, is seen on the
    // line (1 or 2).
    bool HoldsLine(std::uint32_t owner, std::int32_t line);
    // Marks the conference on hold or back from it; false when it is not
    // recorded.
    bool SetHeld(const ctl::GlobalUniqueId& conferenceId, bool held);
    // False as well when the conference is not recorded.
    bool IsHeld(const ctl::GlobalUniqueId& conferenceId);
    bool Contains(const ctl::GlobalUniqueId& conferenceId);
    // 0 when the conference is not recorded.
    std::uint32_t GetRequestId(const ctl::GlobalUniqueId& conferenceId);
    // False when the conference is not recorded.
    bool SetRequestId(const ctl::GlobalUniqueId& conferenceId, std::uint32_t requestId);
    // 0 when the conference is not recorded.
    std::int32_t GetRole(const ctl::GlobalUniqueId& conferenceId);
    // Leaves userId alone and answers false when the conference is not recorded.
    bool GetUserId(const ctl::GlobalUniqueId& conferenceId, ctl::GlobalUniqueId& userId);

private:
    void Add(std::unique_ptr<Conference> record);
    // Changes the conference's record under the lock; false when it is not
    // recorded.
    template <typename Change>
    bool Update(const ctl::GlobalUniqueId& conferenceId, Change change);

    // Conference ids compare byte for byte.
    struct IdLess {
        bool operator()(const ctl::GlobalUniqueId& a, const ctl::GlobalUniqueId& b) const
        {
            return std::memcmp(&a, &b, sizeof(ctl::GlobalUniqueId)) < 0;
        }
    };

    ctl::CriticalSection lock_;
    std::map<ctl::GlobalUniqueId, std::unique_ptr<Conference>, IdLess> conferences_;
};

}  // namespace cxa
