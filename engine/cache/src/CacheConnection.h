#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvex/cache/SqlValue.h"
#include "ctl/CriticalSection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace corvex {

// The one SQLite connection of the cache. Every statement takes its values as
// bound parameters. The connection is shared by the cache and the recordsets it
// opened, and it is used from the main thread and from the workers that write
// the cache: whoever uses it holds its lock for the whole operation.
class CacheConnection {
public:
    enum class OpenResult { Opened, Corrupt, Failed };

    CacheConnection() = default;
    CacheConnection(const CacheConnection&) = delete;
    CacheConnection& operator=(const CacheConnection&) = delete;
    ~CacheConnection();

    ctl::CriticalSection& Lock() { return lock_; }

    // Opens or creates the database file (folder 0700, file 0600) and checks that
    // it is a readable database.
    OpenResult Open(const std::filesystem::path& file);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }

    bool Execute(std::string_view sql, const std::vector<SqlValue>& parameters = {});
    bool Query(std::string_view sql, const std::vector<SqlValue>& parameters, std::vector<std::string>& columns,
               std::vector<SqlRow>& rows);

    // The SQLite result code and text of the last failure.
    int LastError() const { return lastError_; }
    const std::string& LastErrorText() const { return lastErrorText_; }

private:
    sqlite3_stmt* Prepare(std::string_view sql, const std::vector<SqlValue>& parameters);
    void Fail(int code);

    ctl::CriticalSection lock_;
    sqlite3* db_ = nullptr;
    // Prepared statements by their text: the writers run the same few inserts
    // for every row of an answer, each prepared once and found again by its
    // text without a copy of it.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
    int lastError_ = 0;
    std::string lastErrorText_;
};

// One writer's transaction: BEGIN IMMEDIATE at construction, ROLLBACK at
// destruction unless Commit succeeded. The caller holds the connection's lock.
class CacheTransaction {
public:
    explicit CacheTransaction(CacheConnection& connection);
    CacheTransaction(const CacheTransaction&) = delete;
    CacheTransaction& operator=(const CacheTransaction&) = delete;
    ~CacheTransaction();

    bool Begun() const { return begun_; }
    bool Commit();

private:
    CacheConnection& connection_;
    bool begun_ = false;
    bool done_ = false;
};

}  // namespace corvex
