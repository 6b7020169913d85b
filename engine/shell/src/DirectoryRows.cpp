/*
 * Keeps a recordset together with a one-based position and turns an index into a row or a user
 * object. AfterRead has to follow a read into the recordset, since MoveTo steps relative to the
 * position set there. An empty set refuses every index.
 */
#include "corvex/shell/DirectoryRows.h"

#include "platform/automation/HResult.h"
#include "platform/automation/Server.h"

namespace corvex {

GroupHeading GroupHeading::FromRow(const Recordset& rows)
{
    GroupHeading heading;
    rows.GetLong("ID", heading.id);
    heading.caption = rows.GetText("Caption");
    heading.description = rows.GetText("Description");
    return heading;
}

// A failed read that leaves the recordset open keeps the old position; only a closed recordset
// drops it to 0.
bool DirectoryRows::AfterRead(bool succeeded)
{
    if (succeeded)
        position_ = 1;
    else if (!rows_.IsOpen())
        position_ = 0;
    return succeeded;
}

void DirectoryRows::Close()
{
    rows_.Close();
    position_ = 0;
}

// From position 2, index 5 moves by 3 and index 1 by -1.
bool DirectoryRows::MoveTo(std::int32_t index)
{
    if (index < 1 || index > Count())
        return false;
    // Both numbers lie within 1..Count, so the distance fits in 32 bits.
    rows_.Move(index - position_);
    position_ = index;
    return rows_.HasRow();
}

platform::automation::Object* DirectoryRows::ReadUser(std::int32_t index, platform::automation::Server& server,
                                                      const UserDataReader& reader, bool withOnlineStatus)
{
    // The range check comes first, so a bad index yields null even when no reader is set.
    if (index < 1 || index > Count())
        return nullptr;
    if (!reader)
        server.Fail(platform::automation::E_NOTIMPL, "This engine makes no user-data objects.");
    MoveTo(index);
    platform::automation::Object* user = reader(server, rows_, withOnlineStatus);
    if (!user)
        server.Fail(platform::automation::E_FAIL);
    return user;
}

}  // namespace corvex
