/*
 * Runs SQL on one SQLite file and hands results back as plain copied values. Open checks the file
 * before use and tells a corrupt file from other failures. Execute and Query share one path: take
 * the lock, let Prepare find or compile the statement and bind its values, step it to the end,
 * then reset it for the next use. A failure leaves its code and text in lastError_ and
 * lastErrorText_. CacheTransaction sends its BEGIN, COMMIT and ROLLBACK through Execute.
 */
#include "CacheConnection.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <system_error>

namespace corvex {

namespace {

// Another process holding the file (a second engine started by mistake) is
// waited for this long before a statement fails.
constexpr int kBusyTimeoutMs = 5000;

bool IsCorruption(int code)
{
    // Extended codes keep the primary code in the low byte: 779, a corrupt index, gives 11,
    // SQLITE_CORRUPT.
    int primary = code & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

}  // namespace

CacheConnection::~CacheConnection() { Close(); }

CacheConnection::OpenResult CacheConnection::Open(const std::filesystem::path& file)
{
    Close();
    std::error_code error;
    if (file.has_parent_path()) {
        // The error is not examined: if the folder can't be made, the open below fails and reports
        // it.
        std::filesystem::create_directories(file.parent_path(), error);
        ::chmod(file.parent_path().c_str(), 0700);
    }

    sqlite3* db = nullptr;
    int code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                               nullptr);
    if (code != SQLITE_OK) {
        lastError_ = code;
        // SQLite normally returns a handle even when opening fails, so the message is read from it
        // before it is closed. The handle is null only when memory ran out, and closing null does
        // nothing.
        lastErrorText_ = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        sqlite3_close_v2(db);
        return IsCorruption(code) ? OpenResult::Corrupt : OpenResult::Failed;
    }
    // The cache keeps the wrapped credentials: only the user may read it.
    ::chmod(file.c_str(), 0600);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    // Must be set before the check, because Prepare refuses to work without it. From here on a
    // failure has to go through Close, which leaves the error fields for the caller.
    db_ = db;

    // Opening reads nothing; the check reads every page, so that a damaged file
    // is found now and not by a writer halfway through an answer.
    std::vector<std::string> columns;
    std::vector<SqlRow> rows;
    // A file that is no database makes the query itself fail. Damage that the check can describe
    // arrives instead as a row whose text is not "ok".
    if (!Query("PRAGMA quick_check(1)", {}, columns, rows)) {
        OpenResult result = IsCorruption(lastError_) ? OpenResult::Corrupt : OpenResult::Failed;
        Close();
        return result;
    }
    const auto* verdict = rows.empty() || rows[0].empty() ? nullptr : std::get_if<std::string>(&rows[0][0]);
    if (!verdict || *verdict != "ok") {
        // The query succeeded, so nothing has recorded an error yet.
        lastError_ = SQLITE_CORRUPT;
        lastErrorText_ = verdict ? *verdict : "integrity check gave no answer";
        Close();
        return OpenResult::Corrupt;
    }
    // A page cache that holds a large directory answer with its indexes (the
    // default 2 MiB does not hold 10000 entries), so that a refresh does not
    // read back and write out pages it just wrote.
    if (!Execute("PRAGMA cache_size = -16384")) {
        Close();
        return OpenResult::Failed;
    }
    return OpenResult::Opened;
}

void CacheConnection::Close()
{
    // Statements go first: sqlite3_close_v2 keeps the connection alive while any of its statements
    // remains.
    for (auto& [text, statement] : statements_)
        sqlite3_finalize(statement);
    statements_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void CacheConnection::Fail(int code)
{
    lastError_ = code;
    lastErrorText_ = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
}

// The statement returned belongs to statements_, so callers reset it but never finalize it.
// Entries stay until Close, which is why values belong in parameters and not in the text.
sqlite3_stmt* CacheConnection::Prepare(std::string_view sql, const std::vector<SqlValue>& parameters)
{
    if (!db_) {
        lastError_ = SQLITE_MISUSE;
        lastErrorText_ = "the cache is not open";
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    if (auto found = statements_.find(sql); found != statements_.end()) {
        statement = found->second;
        // SQLite refuses to bind to a statement that has been stepped and not reset.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    } else {
        // The length is passed, so the text needs no terminator. Only the first statement in the
        // text is compiled.
        int code = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &statement, nullptr);
        if (code != SQLITE_OK) {
            Fail(code);
            sqlite3_finalize(statement);
            return nullptr;
        }
        statements_.emplace(std::string(sql), statement);
    }

    // SQLite would treat a missing value as NULL without complaint. The statement stays cached, so
    // a later call with the right count still finds it.
    if (static_cast<int>(parameters.size()) != sqlite3_bind_parameter_count(statement)) {
        lastError_ = SQLITE_RANGE;
        lastErrorText_ = "parameter count does not match the statement";
        return nullptr;
    }
    for (int i = 0; i < static_cast<int>(parameters.size()); ++i) {
        const SqlValue& value = parameters[static_cast<std::size_t>(i)];
        // Parameter indexes start at 1. Text is copied by SQLite (SQLITE_TRANSIENT), so the
        // caller's values need not outlive the call.
        int code = SQLITE_OK;
        if (const auto* number = std::get_if<std::int64_t>(&value))
            code = sqlite3_bind_int64(statement, i + 1, *number);
        else if (const auto* real = std::get_if<double>(&value))
            code = sqlite3_bind_double(statement, i + 1, *real);
        else if (const auto* text = std::get_if<std::string>(&value))
            code = sqlite3_bind_text64(statement, i + 1, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        else
            code = sqlite3_bind_null(statement, i + 1);
        if (code != SQLITE_OK) {
            Fail(code);
            return nullptr;
        }
    }
    return statement;
}

bool CacheConnection::Execute(std::string_view sql, const std::vector<SqlValue>& parameters)
{
    // Callers may already hold this lock for a longer operation, so it has to allow the same
    // thread to enter again.
    ctl::ScopedLock guard(lock_);
    sqlite3_stmt* statement = Prepare(sql, parameters);
    if (!statement)
        return false;
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    // Done on failure too, since an unfinished statement would keep its read lock. The reset
    // preserves the step's error message for Fail.
    sqlite3_reset(statement);
    if (code != SQLITE_DONE) {
        Fail(code);
        return false;
    }
    return true;
}

bool CacheConnection::Query(std::string_view sql, const std::vector<SqlValue>& parameters,
                            std::vector<std::string>& columns, std::vector<SqlRow>& rows)
{
    ctl::ScopedLock guard(lock_);
    sqlite3_stmt* statement = Prepare(sql, parameters);
    if (!statement)
        return false;

    std::vector<std::string> names;
    int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        names.emplace_back(name ? name : "");
    }

    std::vector<SqlRow> result;
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        SqlRow row;
        row.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            switch (sqlite3_column_type(statement, i)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, i)));
                break;
            case SQLITE_FLOAT:
                row.emplace_back(sqlite3_column_double(statement, i));
                break;
            case SQLITE_NULL:
                row.emplace_back(std::monostate{});
                break;
            // Blobs are read as text too. The text call comes before the length because it may
            // convert the value and change its size; the length keeps embedded zero bytes.
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                int length = sqlite3_column_bytes(statement, i);
                row.emplace_back(std::string(text ? text : "", text ? static_cast<std::size_t>(length) : 0));
            }
            }
        }
        result.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    if (code != SQLITE_DONE) {
        Fail(code);
        return false;
    }
    // Assigned only on success, so a failed query leaves the caller's vectors as they were.
    columns = std::move(names);
    rows = std::move(result);
    return true;
}

CacheTransaction::CacheTransaction(CacheConnection& connection) : connection_(connection)
{
    // Takes the write lock at once, so waiting for another writer happens here and not midway
    // through the inserts. Inside an open transaction this fails, and the destructor then leaves
    // the outer one alone.
    begun_ = connection_.Execute("BEGIN IMMEDIATE");
}

CacheTransaction::~CacheTransaction()
{
    if (begun_ && !done_)
        connection_.Execute("ROLLBACK");
}

bool CacheTransaction::Commit()
{
    if (!begun_ || done_)
        return false;
    if (!connection_.Execute("COMMIT"))
        return false;
    // Not reached when COMMIT fails, so the caller may try again or let the destructor roll back.
    done_ = true;
    return true;
}

}  // namespace corvex
