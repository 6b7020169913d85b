#include "corvex/shell/PublicAddressBook.h"

#include "corvex/cache/Cache.h"
#include "corvex/shell/Corvex.h"
#include "corvex/shell/EngineModule.h"

namespace corvex {

namespace {
// The address book's entries of the signed-in user, not the private ones.
constexpr std::int32_t PublicEntry = 1;
}  // namespace

PublicAddressBook::PublicAddressBook(platform::automation::Server& server, EngineModule& module, Corvex& root)
    : DirectoryObject(server, "PublicAddressBook"), module_(module), root_(&root)
{
    registerAdaptor();
}

PublicAddressBook::~PublicAddressBook()
{
    unregisterAdaptor();
}

bool PublicAddressBook::Load()
{
    if (!root_)
        return false;
    ctl::String owner;
    root_->UserId().ToString(owner);
    return rows_.AfterRead(module_.GetCache().ReadAddressBook(0, PublicEntry, sortType_, owner, rows_.Rows()));
}

std::int32_t PublicAddressBook::Count()
{
    return rows_.Count();
}

bool PublicAddressBook::Sort(const std::int32_t& sortType)
{
    CheckCaller();
    if (!root_)
        Fail(platform::automation::E_POINTER, "The address book has no root object.");
    // A sort the cache cannot read is refused here, before the rows it would
    // close: the book stays readable in its order.
    if (!Cache::IsAddressBookSort(sortType))
        return false;
    sortType_ = sortType;
    rows_.Close();
    return Load();
}

bool PublicAddressBook::Refresh()
{
    CheckCaller();
    if (root_)
        module_.Shell().RefreshPublicAddressBook(NewRootRequest(*root_));
    return false;
}

sdbus::ObjectPath PublicAddressBook::GetUser(const std::int32_t& index)
{
    CheckCaller();
    return HandOutToCaller(rows_.ReadUser(index, Owner(), module_.GetUserDataReader(), true));
}

}  // namespace corvex
