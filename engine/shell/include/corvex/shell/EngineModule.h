#pragma once

#include <cstdint>

#include "corvex/cache/Cache.h"
#include "ctl/CriticalSection.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/List.h"
#include "corvex/shell/APIAdapter.h"
#include "corvex/shell/UserDataReader.h"

namespace ctl {
class XMLDocument;
}

namespace corvex {

class Corvex;

// The engine's server module: the list of live root objects with the id counter
// under the module lock, the cache and the API adapter with its shell.
class EngineModule {
public:
    EngineModule();
    EngineModule(const EngineModule&) = delete;
    EngineModule& operator=(const EngineModule&) = delete;
    ~EngineModule();

    // The next root object id; the first is 1 (after ResetIds). Ids are never
    // reused while the process lives.
    std::int32_t NextCorvexId();
    void ResetIds();

    void AddCorvex(Corvex* corvex);
    void RemoveCorvex(Corvex* corvex);
    // The caller holds the module lock.
    Corvex* FindCorvex(std::uint32_t id);
    // Posts the message with the document to the window of the object with the
    // id; false when no such object lives (the document stays the caller's).
    bool PostToCorvex(std::uint32_t id, std::uint32_t message, std::uintptr_t parameter, ctl::XMLDocument* document);
    bool GetCorvexUserId(std::uint32_t id, ctl::GlobalUniqueId& userId);
    bool RefreshCorvexInbox(std::uint32_t id);
    // GlimraBandwidth of the user's application data; 0 when there is none.
    std::uint32_t GetGlimraBandwidth(const ctl::GlobalUniqueId& userId);

    // The maker of the read-only user-data objects that the directory objects
    // hand out; set by the program before it serves the bus.
    void SetUserDataReader(UserDataReader reader) { userDataReader_ = std::move(reader); }
    const UserDataReader& GetUserDataReader() const { return userDataReader_; }

    ctl::CriticalSection& Lock() { return lock_; }
    Cache& GetCache() { return cache_; }
    APIAdapter& Adapter() { return adapter_; }
    CorvexShell& Shell() { return adapter_.Shell(); }

private:
    ctl::CriticalSection lock_;
    std::int32_t nextId_ = 1;
    ctl::List<Corvex*> objects_;
    Cache cache_;
    APIAdapter adapter_;
    UserDataReader userDataReader_;
};

}  // namespace corvex
