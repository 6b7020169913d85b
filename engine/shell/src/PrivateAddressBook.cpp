/*
 * Serves the private address book from rows read out of the cache. Load fills the rows in the
 * current sort order, Sort and Refresh run it again, and Count and GetUser work on what was last
 * read.
 */
#include "corvex/shell/PrivateAddressBook.h"

#include "corvex/cache/Cache.h"
#include "ctl/GlobalUniqueId.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

namespace {
constexpr std::int32_t PrivateEntry = 2;
}  // namespace

PrivateAddressBook::PrivateAddressBook(platform::automation::Server& server, EngineModule& module)
    : DirectoryObject(server, "PrivateAddressBook"), module_(module)
{
    registerAdaptor();
}

PrivateAddressBook::~PrivateAddressBook()
{
    unregisterAdaptor();
}

bool PrivateAddressBook::Load()
{
    // Private entries are kept under the all-zero owner.
    ctl::String owner;
    ctl::GlobalUniqueId().ToString(owner);
    return rows_.AfterRead(module_.GetCache().ReadAddressBook(0, PrivateEntry, sortType_, owner, rows_.Rows()));
}

std::int32_t PrivateAddressBook::Count()
{
    return rows_.Count();
}

sdbus::ObjectPath PrivateAddressBook::GetUser(const std::int32_t& index)
{
    CheckCaller();
    return HandOutToCaller(rows_.ReadUser(index, Owner(), module_.GetUserDataReader(), false));
}

bool PrivateAddressBook::Sort(const std::int32_t& sortType)
{
    CheckCaller();
    // An unsupported sort is refused before anything changes, so the open rows and the current
    // order survive.
    if (!Cache::IsAddressBookSort(sortType))
        return false;
    sortType_ = sortType;
    // The rows were read in the old order and are closed so that Load reads them afresh in the new
    // one.
    rows_.Close();
    return Load();
}

bool PrivateAddressBook::Refresh()
{
    CheckCaller();
    return Load();
}

}  // namespace corvex
