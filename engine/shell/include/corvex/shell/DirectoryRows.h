#pragma once

#include <cstdint>
#include <string>

#include "corvex/cache/Recordset.h"
#include "corvex/shell/UserDataReader.h"

namespace platform::automation {
class Object;
class Server;
}  // namespace platform::automation

namespace corvex {

// What a department or a contact-center group takes from the row on which the
// rows of its collection stand: "ID", "Caption" and "Description".
struct GroupHeading {
    std::int32_t id = 0;
    std::string caption;
    std::string description;

    static GroupHeading FromRow(const Recordset& rows);
};

// The rows of a directory or inbox object and the 1-based number of the row on
// which they stand. Items are reached by index through relative moves from that
// row; the number is kept in step with the recordset by every read, so a move
// never lands on a row other than the one asked for.
class DirectoryRows {
public:
    Recordset& Rows() { return rows_; }
    const Recordset& Rows() const { return rows_; }
    std::int32_t Count() const { return rows_.RecordCount(); }
    std::int32_t Position() const { return position_; }

    // Takes the outcome of a read into the rows: a read that succeeded stands on
    // the first row; one that failed on an open recordset left it as it was.
    // Returns the outcome.
    bool AfterRead(bool succeeded);
    // Closes the rows before a read in another order.
    void Close();

    // Moves to the row of the 1-based index; false (and no move) when the index
    // is below 1 or past the last row.
    bool MoveTo(std::int32_t index);

    // The read-only user-data object of the row at the index, holding no
    // reference yet; nullptr for an index out of range. Fails the call being
    // served with E_NOTIMPL when the engine has no reader of user data, and
    // with E_FAIL when the reader makes nothing.
    platform::automation::Object* ReadUser(std::int32_t index, platform::automation::Server& server,
                                           const UserDataReader& reader, bool withOnlineStatus);

private:
    Recordset rows_;
    std::int32_t position_ = 0;
};

}  // namespace corvex
