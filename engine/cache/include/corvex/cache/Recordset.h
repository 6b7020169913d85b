#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "corvex/cache/SqlValue.h"
#include "ctl/String.h"

namespace corvex {

class CacheConnection;

// The rows of one cache statement, held in memory: a static, scrollable row set.
// The cache's readers open it; its owner (a collection object) keeps it for its
// whole life and moves through it by relative moves. Requery runs the same
// statement again. Edits (SetString, SetLong, Update) change only the rows held
// here; the cache writes them when asked (Cache::UpdateApplicationData), and a
// requery or close drops edits that were not written.
//
// Getters take the column name (compared without regard to ASCII case) and read
// the current row; none throws.
class Recordset {
public:
    Recordset() = default;
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;
    virtual ~Recordset();

    // The value as text; NULL, no row, no such column or no recordset give "".
    std::string GetText(std::string_view column) const;
    ctl::String GetString(std::string_view column) const;
    // The value as a 32-bit integer, stored in value and returned; a value that
    // does not convert stores 0. Without a recordset value is left as it was.
    std::int32_t GetLong(std::string_view column, std::int32_t& value) const;
    // The value as 0 or 1; anything that does not convert stores 0.
    void GetBool(std::string_view column, std::uint8_t& value) const;
    // The value as an OLE date; 0 when it does not convert.
    void GetDate(std::string_view column, double& value) const;

    // Change the column of the current row in the pending edit; errors are ignored.
    void SetString(std::string_view column, const ctl::String& value);
    void SetLong(std::string_view column, std::int32_t value);
    // Commits the pending edit into the rows held here (the database is not written).
    void Update();

    // Moves the current row by n rows; before the first row or after the last
    // there is no current row. A pending edit is committed first.
    void Move(std::int32_t n);
    std::int32_t RecordCount() const;
    void Close();

    bool IsOpen() const { return open_; }
    // True when the recordset stands on a row.
    bool HasRow() const;

private:
    friend class Cache;

    // Runs the statement on the connection and holds its rows, on the first row.
    bool Open(std::shared_ptr<CacheConnection> connection, std::string sql, std::vector<SqlValue> parameters);
    // Runs the statement again; on failure the rows held so far stay.
    bool Requery();

    const SqlValue* Find(std::string_view column) const;
    SqlValue* FindForEdit(std::string_view column);

    std::shared_ptr<CacheConnection> connection_;
    std::string sql_;
    std::vector<SqlValue> parameters_;
    std::vector<std::string> columns_;
    std::vector<SqlRow> rows_;
    std::int64_t position_ = 0;  // -1 before the first row, rows_.size() after the last
    SqlRow edit_;
    bool editing_ = false;
    bool open_ = false;
};

}  // namespace corvex
