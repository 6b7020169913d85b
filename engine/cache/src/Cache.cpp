/*
 * Holds the SQL behind the engine's local store and the steps that turn server answers into rows.
 * Open connects, sets a damaged file aside and runs the schema; the other operations need that
 * connection. Readers pass a statement and its parameters through OpenRows to a Recordset, which
 * shares the connection and can run the statement again. Writers index an XML answer, or walk a
 * block of binary records, and run their statements inside WriteInTransaction, mostly together
 * with the refresh date they move. Sign-in data takes a path of its own through SecurityCodec and
 * Base64 before it reaches a row.
 */
#include "corvex/cache/Cache.h"

#include <sys/random.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "CacheConnection.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/Base64.h"
#include "ctl/Report.h"
#include "ctl/ReportCenter.h"
#include "ctl/SecurityCodec.h"
#include "ctl/SynchronizationObject.h"
#include "ctl/Time.h"
#include "ctl/Win32Registry.h"
#include "ctl/XMLDocumentIndex.h"
#include "ctl/XMLException.h"

namespace corvex {

namespace {

// Every text column compares and sorts without regard to case, as the
// directory and the inbox are shown. Ids are GUID texts; dates are OLE
// automation dates. The server-fed tables have no unique keys: a doubled entry
// in an answer is stored twice rather than failing the whole refresh.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS AddressBook("
    "UserID TEXT COLLATE NOCASE, OwnerID TEXT COLLATE NOCASE, EntryType INTEGER, "
    "FirstName TEXT COLLATE NOCASE, LastName TEXT COLLATE NOCASE, Address TEXT COLLATE NOCASE, "
    "City TEXT COLLATE NOCASE, State TEXT COLLATE NOCASE, Zip TEXT COLLATE NOCASE, Country TEXT COLLATE NOCASE, "
    "HomePhone TEXT COLLATE NOCASE, CellPhone TEXT COLLATE NOCASE, BusinessPhone TEXT COLLATE NOCASE, "
    "Fax TEXT COLLATE NOCASE, EMail1 TEXT COLLATE NOCASE, EMail2 TEXT COLLATE NOCASE, "
    "Description TEXT COLLATE NOCASE, OnlineStatus INTEGER NOT NULL DEFAULT 1)",
    "CREATE INDEX IF NOT EXISTS AddressBookByOwner ON AddressBook(OwnerID, EntryType)",
    "CREATE INDEX IF NOT EXISTS AddressBookByUser ON AddressBook(UserID)",
    "CREATE TABLE IF NOT EXISTS UserDepartmentLink("
    "DepartmentID INTEGER, OwnerID TEXT COLLATE NOCASE, UserID TEXT COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS UserDepartmentLinkByDepartment ON UserDepartmentLink(DepartmentID, OwnerID)",
    "CREATE TABLE IF NOT EXISTS Departments("
    "ID INTEGER, OwnerID TEXT COLLATE NOCASE, Caption TEXT COLLATE NOCASE, Description TEXT COLLATE NOCASE)",
    "CREATE TABLE IF NOT EXISTS ContactCenterAgents("
    "UserID TEXT COLLATE NOCASE, AgentID TEXT COLLATE NOCASE, "
    "FirstName TEXT COLLATE NOCASE, LastName TEXT COLLATE NOCASE, Address TEXT COLLATE NOCASE, "
    "City TEXT COLLATE NOCASE, State TEXT COLLATE NOCASE, Zip TEXT COLLATE NOCASE, Country TEXT COLLATE NOCASE, "
    "HomePhone TEXT COLLATE NOCASE, CellPhone TEXT COLLATE NOCASE, BusinessPhone TEXT COLLATE NOCASE, "
    "Fax TEXT COLLATE NOCASE, EMail1 TEXT COLLATE NOCASE, EMail2 TEXT COLLATE NOCASE, "
    "Description TEXT COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS ContactCenterAgentsByAgent ON ContactCenterAgents(AgentID)",
    "CREATE TABLE IF NOT EXISTS ContactCenterGroups("
    "ID INTEGER, Caption TEXT COLLATE NOCASE, Description TEXT COLLATE NOCASE)",
    "CREATE TABLE IF NOT EXISTS AgentGroupLink(GroupID INTEGER, AgentID TEXT COLLATE NOCASE)",
    "CREATE INDEX IF NOT EXISTS AgentGroupLinkByGroup ON AgentGroupLink(GroupID)",
    "CREATE TABLE IF NOT EXISTS Inbox("
    "MessageID INTEGER PRIMARY KEY, UserID TEXT COLLATE NOCASE, FromID TEXT COLLATE NOCASE, "
    "FromDescription TEXT COLLATE NOCASE, Type INTEGER, IsRead INTEGER NOT NULL DEFAULT 0, Received REAL, "
    "Subject TEXT COLLATE NOCASE, Body TEXT, Importance INTEGER NOT NULL DEFAULT 0, ContactDuration INTEGER, "
    "ContactTime REAL)",
    "CREATE INDEX IF NOT EXISTS InboxByUser ON Inbox(UserID)",
    // A new row's groups refresh is due at once (a date of 0) and repeats daily.
    "CREATE TABLE IF NOT EXISTS ApplicationData("
    "UserID TEXT COLLATE NOCASE PRIMARY KEY, LastAddressBookRefresh REAL, LastInboxRefresh REAL, "
    "LastContactCenterGroupsRefresh REAL NOT NULL DEFAULT 0, AddressBookRefreshFrequency INTEGER, "
    "InboxRefreshFrequency INTEGER, ContactCenterGroupsRefreshFrequency INTEGER NOT NULL DEFAULT 1440, "
    "ConferencingDevice INTEGER, ConnectionSpeed INTEGER, RingTone INTEGER, IPAddress TEXT, "
    "GlimraBandwidth INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS RingTones("
    "PKId INTEGER PRIMARY KEY, FileName TEXT, Description TEXT COLLATE NOCASE, ReplayInterval INTEGER)",
    "CREATE TABLE IF NOT EXISTS ConferencingDevice("
    "ID INTEGER PRIMARY KEY, Name TEXT COLLATE NOCASE, Manufacturer TEXT COLLATE NOCASE, "
    "H323 INTEGER, SIP INTEGER, T120 INTEGER, G711 INTEGER, G723 INTEGER, G729 INTEGER, "
    "H261 INTEGER, H263 INTEGER, Hardware INTEGER, Software INTEGER)",
    "CREATE TABLE IF NOT EXISTS SecuredData("
    "UserID TEXT COLLATE NOCASE PRIMARY KEY, Value1 TEXT, Value2 TEXT, UserName TEXT, Site TEXT)",
    // The catalogues: the ring tones (wave files in the SoundPath folder; the
    // client lists them by PKId from 1 up) and the two conferencing devices,
    // the conferencing application on this computer and the hardware unit.
    "INSERT OR IGNORE INTO RingTones(PKId, FileName, Description, ReplayInterval) VALUES"
    "(1, 'Ring.wav', 'Classic Ring', 4), (2, 'Chime.wav', 'Chime', 3), (3, 'Bell.wav', 'Bell', 5), "
    "(4, 'Beep.wav', 'Beep', 2)",
    "INSERT OR IGNORE INTO ConferencingDevice"
    "(ID, Name, Manufacturer, H323, SIP, T120, G711, G723, G729, H261, H263, Hardware, Software) VALUES"
    "(1, 'NetMeeting 3', 'Microsoft', 1, 0, 1, 1, 1, 0, 1, 1, 0, 1), "
    "(2, 'DVC-1000', 'D-Link', 1, 0, 0, 1, 1, 1, 0, 1, 1, 0)",
};

// The document keys of one directory entry and the columns they fill, in the
// order of the inserts.
struct EntryField {
    // The key without its number; Key appends the entry's index.
    const char* key;
    // Goes into the statement's text and not into a bound parameter, so it must stay a constant of
    // this table.
    const char* column;
};
// EntryColumns, EntryPlaceholders and the loops that collect the values all walk this table, which
// keeps columns, marks and values in step. A field added here needs its column in both AddressBook
// and ContactCenterAgents. Country, EMail2 and Description are not listed, so rows from an answer
// leave them NULL.
constexpr EntryField kEntryFields[] = {
    {"USER.FNAME", "FirstName"}, {"USER.LNAME", "LastName"}, {"USER.ADDR", "Address"},
    {"USER.CITY", "City"},       {"USER.STATE", "State"},    {"USER.ZIP", "Zip"},
    {"USER.HPH", "HomePhone"},   {"USER.CPH", "CellPhone"},  {"USER.BPH", "BusinessPhone"},
    {"USER.FAX", "Fax"},         {"USER.EML", "EMail1"},
};

// The inserted columns of an entry, each a parameter: "FirstName, ..., EMail1"
// and "?, ..., ?".
std::string EntryColumns()
{
    std::string text;
    for (const EntryField& field : kEntryFields)
        text += std::string(text.empty() ? "" : ", ") + field.column;
    return text;
}
std::string EntryPlaceholders()
{
    std::string text;
    // One mark per field. With the eleven fields and the two ids that the inserts put in front, a
    // row binds thirteen values.
    for (std::size_t i = 0; i < std::size(kEntryFields); ++i)
        text += i ? ", ?" : "?";
    return text;
}

constexpr std::size_t kOnlineStatusRecord = 18;  // 16-byte GUID, 16-bit status

// Builds the key of a numbered value: Key("USER.FNAME", 3) gives "USER.FNAME.3". The writers count
// from 1.
ctl::String Key(const char* name, std::int32_t index)
{
    ctl::String key;
    key.Format("%s.%d", name, index);
    return key;
}

// An exception from GetValue is not caught here or in the two helpers below; it travels up to
// WriteInTransaction, which gives up the whole write.
std::string Text(const ctl::XMLDocumentIndex& document, const ctl::String& key)
{
    ctl::String value;
    document.GetValue(key, value);
    return value;
}

std::int32_t Number(const ctl::XMLDocumentIndex& document, const ctl::String& key)
{
    std::int32_t value = 0;
    document.GetValue(key, value);
    return value;
}

// The id text of a GUID value; a value that is not a GUID text gives the zero id.
std::string IdText(const ctl::XMLDocumentIndex& document, const ctl::String& key)
{
    // Going through the GUID type brings ids to the one form that ToString writes, so ids from
    // different parts of an answer compare equal in the joins.
    ctl::GlobalUniqueId id;
    document.GetValue(key, id);
    ctl::String text;
    id.ToString(text);
    return text;
}

// A message id must be a whole number: it is the table's key.
std::int64_t MessageId(const std::string& text)
{
    // Blanks around the number are allowed: " 42 " gives 42. A text of blanks only has no first
    // position and becomes the empty text, which is refused below.
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    std::string trimmed = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // refuse a good id.
    errno = 0;
    long long value = std::strtoll(trimmed.c_str(), &end, 10);
    // The end pointer must reach the end of the text; otherwise "42a" would pass as 42. The
    // exception makes WriteInbox drop the whole answer, which leaves the cached messages as they
    // were.
    if (trimmed.empty() || end != trimmed.c_str() + trimmed.size() || errno == ERANGE)
        throw std::invalid_argument("message id is no number: " + text);
    return value;
}

double LocalNow()
{
    ctl::SYSTEMTIME now;
    ctl::GetLocalTime(now);
    // Dates written from here carry whole seconds.
    now.wMilliseconds = 0;
    double date = 0;
    ctl::SystemTimeToVariantTime(now, date);
    return date;
}

// A UTC OLE date in local time; a value that is no date stays as it is.
double UtcToLocal(double date)
{
    // The conversion back and forth is needed because the shift to local time works on calendar
    // fields and not on the day number.
    ctl::SYSTEMTIME utc;
    if (!ctl::VariantTimeToSystemTime(date, utc))
        return date;
    ctl::Time time(utc);
    time.ToLocal();
    // Preset to the given date, which remains if the conversion stores nothing.
    double local = date;
    ctl::SystemTimeToVariantTime(time, local);
    return local;
}

ctl::GlobalUniqueId NewGuid()
{
    ctl::GlobalUniqueId id;
    unsigned char bytes[16];
    // A short read counts as a failure too, so an id is never built from partly filled bytes.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return id;  // stays all zero, as a failed GUID creation leaves it
    // The bytes are random, so copying them in the machine's own byte order does no harm.
    std::memcpy(&id.Data1, bytes, 4);
    std::memcpy(&id.Data2, bytes + 4, 2);
    std::memcpy(&id.Data3, bytes + 6, 2);
    std::memcpy(id.Data4, bytes + 8, 8);
    // The low twelve bits stay and the top digit becomes the version: 0xABCD turns into 0x4BCD.
    id.Data3 = static_cast<std::uint16_t>((id.Data3 & 0x0FFF) | 0x4000);  // random, version 4
    // The top two bits become 10, which marks the standard GUID layout: 0xFF turns into 0xBF.
    id.Data4[0] = static_cast<std::uint8_t>((id.Data4[0] & 0x3F) | 0x80);
    return id;
}

// The provider of the stored credentials: Enhanced when it is there, else Base.
std::uint16_t CredentialProvider()
{
    // StoreCredential and ReadStoredPassword both ask here, so they agree on the provider as long
    // as the set of available providers stays the same.
    return (ctl::SecurityCodec::AvailableProviders() & 2) ? 2 : 1;
}

// A codec that wraps session keys for the user's own key-exchange pair, so that
// only the user's key container can unwrap what it stored.
bool PrepareOwnPeerKey(ctl::SecurityCodec& codec, std::uint16_t provider)
{
    // The codec takes the user's own exchange key as if it were the key of a peer. Exporting a
    // session key afterwards therefore wraps it for this same user.
    ctl::MemoryBuffer exchangeKey;
    return ctl::SecurityCodec::ExportExchangeKey(exchangeKey) && codec.ImportKey(exchangeKey, provider);
}

void Report(const std::string& text)
{
    ctl::ReportCenter::Dispatch(ctl::Report(ctl::Report::ErrorType, ctl::String(text), 0));
}

// Every writer's frame: under the connection's lock, one transaction around the
// writer's statements, committed only when all of them succeed. A statement
// that fails, or a value the answer document lacks (which throws), rolls the
// whole write back and the writer reports false.
template <typename Statements>
bool WriteInTransaction(CacheConnection& db, Statements statements)
{
    // Held from the check to the end of the transaction, so no other thread that takes this lock
    // can slip a statement in between. Open already holds it when it calls CreateSchema, so the
    // lock must admit its own thread again.
    ctl::ScopedLock guard(db.Lock());
    if (!db.IsOpen())
        return false;
    try {
        // Declared after the guard, so it goes out of scope first and a write that is given up
        // ends while the lock is still held. The chain below stops at the first false: no
        // statement runs unless the transaction began, and Commit is reached only after statements
        // returned true.
        CacheTransaction transaction(db);
        return transaction.Begun() && statements() && transaction.Commit();
    } catch (...) {
        // Also takes what the statements throw, such as the refusal of a bad message id, so
        // callers see only false.
        return false;
    }
}

}  // namespace

std::filesystem::path Cache::DefaultPath()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // Only an absolute path is accepted; a relative one would make the place of the database
    // depend on the working directory.
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        // With HOME unset or empty the file becomes /tmp/.local/share/zarno/cache.db.
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share";
    }
    return base / "zarno" / "cache.db";
}

Cache::Cache() : Cache(DefaultPath()) {}

// Creates the connection object but opens nothing. The pointer is set from here on, so the methods
// use it without a null check, and recordsets share it and may outlive the cache.
Cache::Cache(std::filesystem::path file)
    : file_(std::move(file)), connection_(std::make_shared<CacheConnection>())
{
}

// A recordset may still share the connection, so it is closed here explicitly and not left to its
// last owner.
Cache::~Cache() { Close(); }

bool Cache::Open()
{
    // On a cache that is already open only the user id is checked again.
    if (!opened_) {
        CacheConnection& db = *connection_;
        ctl::ScopedLock guard(db.Lock());
        CacheConnection::OpenResult result = db.Open(file_);
        if (result == CacheConnection::OpenResult::Corrupt) {
            // The cache can be rebuilt from the servers; a damaged file is kept
            // beside it for inspection and a new one is created.
            Report("The cache database " + file_.string() + " is damaged (" + db.LastErrorText() +
                   "); it is moved aside and created again");
            // Failures of the rename and the removals are passed over; the second attempt to open
            // decides the outcome. The rename replaces a file set aside earlier under the same
            // name.
            std::error_code error;
            std::filesystem::path aside = file_;
            aside += ".corrupt";
            std::filesystem::rename(file_, aside, error);
            // These side files belong to the damaged database. Left in place, SQLite could take
            // them for the journal of the new file and apply old pages to it.
            for (const char* suffix : {"-journal", "-wal", "-shm"}) {
                std::filesystem::path extra = file_;
                extra += suffix;
                std::filesystem::remove(extra, error);
            }
            result = db.Open(file_);
        }
        // The schema runs at each opening, not only for a new file. Its statements pass over
        // tables, indexes and catalogue rows that are already there.
        if (result == CacheConnection::OpenResult::Opened && CreateSchema()) {
            opened_ = true;
        } else {
            // The error text is read before the connection is closed, while it still tells of the
            // failed step.
            Report("The cache database " + file_.string() + " cannot be opened: " + db.LastErrorText());
            db.Close();
        }
    }
    // Runs even when the database could not be opened, and its own result does not change what
    // Open returns.
    EnsureInstallationUserId();
    return opened_;
}

bool Cache::CreateSchema()
{
    CacheConnection& db = *connection_;
    // One transaction for the whole schema, so a failure halfway leaves no partial set of tables.
    // A table that exists is left as it is: a column added to kSchema does not reach files that
    // already have the table.
    return WriteInTransaction(db, [&] {
        for (const char* statement : kSchema)
            if (!db.Execute(statement))
                return false;
        return true;
    });
}

bool Cache::EnsureInstallationUserId()
{
    ctl::Win32Registry registry(platform::registry::Root::CurrentUser);
    // An id that exists is never replaced. The stored sign-in data is found by it, and a new id
    // would leave that row unreachable.
    if (registry.ValueExists(UserIdKey, UserIdValue))
        return true;
    ctl::String text;
    NewGuid().ToString(text);
    return registry.CreateValue(UserIdKey, UserIdValue, text);
}

void Cache::Close()
{
    {
        // The inner block frees the lock before the handle table is emptied.
        ctl::ScopedLock guard(connection_->Lock());
        connection_->Close();
    }
    securedOptions_.RemoveAll();
    // Cleared so that a later Open connects again. The destructor comes through here as well, also
    // after an explicit Close or when Open never succeeded.
    opened_ = false;
}

// The one way by which the readers start a statement. The recordset receives a share of the
// connection, which lets Requery run later without the cache's help.
bool Cache::OpenRows(Recordset& rows, std::string sql, std::vector<SqlValue> parameters)
{
    if (!connection_->IsOpen())
        return false;
    return rows.Open(connection_, std::move(sql), std::move(parameters));
}

bool Cache::ReadAddressBook(std::int32_t department, std::int32_t entryType, std::int32_t sort,
                            const ctl::String& owner, Recordset& rows)
{
    // To read with another department, sort or owner, the caller must close the recordset first.
    if (rows.IsOpen())
        return rows.Requery();
    // The check also guards the array index below: sorts 1 to 3 become indexes 0 to 2. The order
    // text is chosen from constants because a column name cannot be a bound parameter.
    if (!IsAddressBookSort(sort))
        return false;
    static constexpr const char* kOrder[] = {" ORDER BY FirstName", " ORDER BY LastName", " ORDER BY EMail1"};
    const char* order = kOrder[sort - 1];
    // Department 0 stands for the whole book, and only this branch looks at entryType. For a real
    // department the link rows alone select the entries.
    if (department == 0)
        return OpenRows(rows, std::string("SELECT * FROM AddressBook WHERE EntryType = ? AND OwnerID = ?") + order,
                        {std::int64_t{entryType}, std::string(owner)});

    // The join gives one row for each matching link, so a user who is linked twice to the
    // department appears twice.
    std::string sql =
        "SELECT AddressBook.*, UserDepartmentLink.DepartmentID FROM AddressBook INNER JOIN UserDepartmentLink "
        "ON AddressBook.UserID = UserDepartmentLink.UserID WHERE UserDepartmentLink.DepartmentID = ? "
        "AND AddressBook.OwnerID = ?";
    // The values follow the order of the question marks: department, owner, and for sort 1 the
    // owner a second time. A condition added to the text needs its value at the same place.
    std::vector<SqlValue> parameters{std::int64_t{department}, std::string(owner)};
    // Only the member list (by first name) filters the link rows by owner too.
    if (sort == 1) {
        sql += " AND UserDepartmentLink.OwnerID = ?";
        parameters.emplace_back(std::string(owner));
    }
    return OpenRows(rows, sql + order, std::move(parameters));
}

bool Cache::ReadDepartments(const ctl::String& owner, Recordset& rows)
{
    if (rows.IsOpen())
        return rows.Requery();
    // NOCASE on the columns makes both the owner comparison and the order by caption ignore letter
    // case.
    return OpenRows(rows, "SELECT * FROM Departments WHERE OwnerID = ? ORDER BY Caption", {std::string(owner)});
}

bool Cache::ReadContactCenterGroups(Recordset& rows)
{
    if (rows.IsOpen())
        return rows.Requery();
    // No owner condition: the table has no owner column, and WriteContactCenterGroups replaces it
    // as a whole.
    return OpenRows(rows, "SELECT * FROM ContactCenterGroups ORDER BY Caption", {});
}

bool Cache::ReadInbox(const ctl::String& owner, std::int32_t sort, Recordset& rows)
{
    if (rows.IsOpen())
        return rows.Requery();
    // Sorts 4 to 6 become indexes 0 to 2 of the order table: sort 5 takes index 1 and orders by
    // type, then by date. Without the check another sort would read outside the table.
    if (!IsInboxSort(sort))
        return false;
    // Missed calls and messages (types 4 to 9 and 11), never meetings (1 to 3)
    // or contact-center calls (10).
    static constexpr const char* kOrder[] = {" ORDER BY Subject", " ORDER BY Type, Received", " ORDER BY Received"};
    // The body is left out of the list and fetched for one message at a time by ReadMessageBody.
    return OpenRows(rows,
                    std::string("SELECT MessageID, FromID, FromDescription, Type, IsRead, Received, Subject, "
                                "ContactTime, ContactDuration FROM Inbox WHERE UserID = ? "
                                "AND ((Type>=4 AND Type <=9) OR Type = 11) ") +
                        kOrder[sort - 4],
                    {std::string(owner)});
}

bool Cache::ReadGroupAgents(std::int32_t group, std::int32_t sort, Recordset& rows)
{
    if (rows.IsOpen())
        return rows.Requery();
    if (!IsGroupAgentsSort(sort))
        return false;
    // Joined through AgentID, which WriteContactCenterGroups fills from the same id as UserID. A
    // link whose agent is missing yields no row.
    return OpenRows(rows,
                    std::string("SELECT ContactCenterAgents.*, AgentGroupLink.GroupID FROM ContactCenterAgents "
                                "INNER JOIN AgentGroupLink ON ContactCenterAgents.AgentID = AgentGroupLink.AgentID "
                                "WHERE AgentGroupLink.GroupID = ? ") +
                        (sort == 1 ? "ORDER BY FirstName" : "ORDER BY LastName"),
                    {std::int64_t{group}});
}

bool Cache::OpenApplicationData(const ctl::String& userId, Recordset& rows)
{
    if (rows.IsOpen())
        return rows.Requery();
    static constexpr const char* kSelect = "SELECT * FROM ApplicationData WHERE UserID = ?";
    // Held over the look-up, the insert and the second look-up. Otherwise two threads could both
    // find no row for a new user, and the later insert would fail on the primary key.
    ctl::ScopedLock guard(connection_->Lock());
    if (!OpenRows(rows, kSelect, {std::string(userId)}))
        return false;
    if (rows.RecordCount() >= 1)
        return true;
    // Closed before the insert, so a failure below leaves a closed recordset. One left open and
    // empty would only be run again by the next call, and the row would never be created.
    rows.Close();

    // A new user: both refreshes are due at once (two days back, at midnight),
    // the address book refreshes daily and the inbox every five minutes; the
    // conferencing application (1) over DSL or ISDN (3) with the first ring tone.
    double created = std::floor(LocalNow() - 2.0);
    // At local time 45000.75 the start date is the floor of 44998.75, so 44998.0. Columns not
    // named here take their schema defaults: the groups refresh date 0 and its interval 1440, and
    // the bandwidth 0. IPAddress stays NULL, which the recordset reads as an empty text.
    if (!connection_->Execute("INSERT INTO ApplicationData(UserID, LastAddressBookRefresh, LastInboxRefresh, "
                              "AddressBookRefreshFrequency, InboxRefreshFrequency, ConferencingDevice, "
                              "ConnectionSpeed, RingTone) VALUES(?, ?, ?, 1440, 5, 1, 3, 1)",
                              {std::string(userId), created, created}))
        return false;
    // Read back from the table, so that the caller's row also shows the values the schema filled
    // in.
    return OpenRows(rows, kSelect, {std::string(userId)});
}

bool Cache::ReadRingTone(std::int32_t id, Recordset& rows)
{
    // An open recordset would keep the id of its earlier statement, so it is closed and opened for
    // the new one. An id without a row is no failure of the statement; HasRow tells the
    // difference.
    rows.Close();
    return OpenRows(rows, "SELECT * FROM RingTones WHERE PKId = ?", {std::int64_t{id}});
}

bool Cache::ReadConferencingDevice(std::int32_t id, Recordset& rows)
{
    rows.Close();
    return OpenRows(rows, "SELECT * FROM ConferencingDevice WHERE ID = ?", {std::int64_t{id}});
}

std::int32_t Cache::CountRingTones()
{
    Recordset rows;
    // The alias gives the count a column name by which GetLong can find it. A failure and an empty
    // catalogue both return 0.
    if (!OpenRows(rows, "SELECT Count(*) as RingTonesCount FROM RingTones", {}))
        return 0;
    std::int32_t count = 0;
    return rows.GetLong("RingTonesCount", count);
}

bool Cache::ReadMessageBody(std::int32_t messageId, std::string& body)
{
    bool found = false;
    return ReadMessageBody(messageId, body, found);
}

bool Cache::ReadMessageBody(std::int32_t messageId, std::string& body, bool& found)
{
    Recordset rows;
    // Set before the statement runs, so a failed read does not leave an old answer in it. The
    // body, by contrast, is touched only once the statement ran.
    found = false;
    if (!OpenRows(rows, "SELECT Body FROM Inbox WHERE MessageID = ?", {std::int64_t{messageId}}))
        return false;
    // Needed because GetText gives "" both for a missing row and for a body that is NULL.
    found = rows.HasRow();
    body = rows.GetText("Body");
    return true;
}

void Cache::ReadDeviceCapabilities(std::int32_t device, bool& audio, bool& video, bool& data)
{
    // Cleared first, so a failed read reports no capability at all. A device without a row ends
    // the same way, since GetBool stores 0 when there is no row.
    audio = video = data = false;
    Recordset rows;
    if (!ReadConferencingDevice(device, rows))
        return;
    std::uint8_t t120 = 0, h261 = 0, h263 = 0, g711 = 0, g723 = 0, g729 = 0;
    rows.GetBool("T120", t120);
    rows.GetBool("H261", h261);
    rows.GetBool("H263", h263);
    rows.GetBool("G711", g711);
    rows.GetBool("G723", g723);
    rows.GetBool("G729", g729);
    // Data needs T120, video needs either H.26x codec and audio any of the three G.7xx codecs.
    // Device 2 of the catalogue has T120 0, H263 1 and G711 1, so it gives audio and video but no
    // data.
    data = t120 != 0;
    video = h261 || h263;
    audio = g711 || g723 || g729;
}

bool Cache::MarkMessageRead(std::int32_t messageId, bool read)
{
    // An id that is not in the table changes no row, which SQLite does not treat as an error. A
    // single statement is its own transaction, so WriteInTransaction is not needed.
    return connection_->Execute("UPDATE Inbox SET IsRead = ? WHERE MessageID = ?",
                                {std::int64_t{read ? 1 : 0}, std::int64_t{messageId}});
}

bool Cache::DeleteMessage(std::int32_t messageId)
{
    return connection_->Execute("DELETE FROM Inbox WHERE MessageID = ?", {std::int64_t{messageId}});
}

bool Cache::ResetOnlineStatus()
{
    // Sets the rows of all owners and both kinds of entry back to the value that the schema gives
    // a new row.
    return connection_->Execute("UPDATE AddressBook SET OnlineStatus = 1");
}

bool Cache::UpdateApplicationData(Recordset& row)
{
    // Without a current row the getters would give empty and zero values, and those must not be
    // taken for settings.
    if (!row.HasRow())
        return false;
    ctl::String address = row.GetString("IPAddress");
    ctl::String userId = row.GetString("UserID");
    // A column that is NULL or does not convert is written as 0.
    auto number = [&row](const char* column) {
        std::int32_t value = 0;
        return std::int64_t{row.GetLong(column, value)};
    };
    // An empty address is kept as one blank; the options trim it back.
    if (address.empty())
        address = " ";
    // The refresh dates are left out on purpose of the column list: they belong to the writers,
    // and the recordset may hold older ones than the table. The row's own UserID selects the
    // target, and the values must keep the order of the question marks.
    return connection_->Execute(
        "UPDATE ApplicationData SET AddressBookRefreshFrequency = ?, InboxRefreshFrequency = ?, "
        "ConferencingDevice = ?, ConnectionSpeed = ?, IPAddress = ?, ContactCenterGroupsRefreshFrequency = ?, "
        "RingTone = ?, GlimraBandwidth = ? WHERE UserID = ?",
        {number("AddressBookRefreshFrequency"), number("InboxRefreshFrequency"), number("ConferencingDevice"),
         number("ConnectionSpeed"), std::string(address), number("ContactCenterGroupsRefreshFrequency"),
         number("RingTone"), number("GlimraBandwidth"), std::string(userId)});
}

bool Cache::WriteAddressBook(const ctl::String& owner, const ctl::XMLDocument& document)
{
    CacheConnection& db = *connection_;
    return WriteInTransaction(db, [&] {
        // Built inside the transaction's function, so an exception while indexing the answer also
        // ends as a plain false.
        const ctl::XMLDocumentIndex answer(document);
        const std::string ownerId(owner);
        // Private entries (type 2) and the other owners' rows stay.
        if (!db.Execute("DELETE FROM AddressBook WHERE EntryType = 1 AND OwnerID = ?", {ownerId}) ||
            !db.Execute("DELETE FROM Departments WHERE OwnerID = ?", {ownerId}) ||
            !db.Execute("DELETE FROM UserDepartmentLink WHERE OwnerID = ?", {ownerId}))
            return false;

        // Built once and kept, since the field table does not change. OnlineStatus is not among
        // the columns, so a refreshed entry starts at the default of 1 until WriteOnlineStatus
        // sets it.
        static const std::string kInsertUser = "INSERT INTO AddressBook(UserID, OwnerID, EntryType, " +
                                               EntryColumns() + ") VALUES(?, ?, 1, " + EntryPlaceholders() + ")";
        std::int32_t users = 0;
        answer.GetValue("USER.COUNT", users);
        // The answer numbers its entries from 1 to the count. With a count of 0 the loop does
        // nothing, and the deletes above leave the owner without public entries.
        for (std::int32_t i = 1; i <= users; ++i) {
            // The ids come first because kInsertUser names UserID and OwnerID before the fields;
            // EntryType is the literal 1 in its text and takes no value.
            std::vector<SqlValue> values{IdText(answer, Key("USER.ID", i)), ownerId};
            for (const EntryField& field : kEntryFields)
                values.emplace_back(Text(answer, Key(field.key, i)));
            if (!db.Execute(kInsertUser, values))
                return false;
        }

        std::int32_t departments = 0;
        answer.GetValue("DEP.COUNT", departments);
        // Each department carries the owner's id, by which the next refresh finds and deletes it.
        for (std::int32_t i = 1; i <= departments; ++i) {
            if (!db.Execute("INSERT INTO Departments(ID, OwnerID, Caption, Description) VALUES(?, ?, ?, ?)",
                            {std::int64_t{Number(answer, Key("DEP.ID", i))}, ownerId,
                             Text(answer, Key("DEP.CAPT", i)), Text(answer, Key("DEP.DESC", i))}))
                return false;
        }

        std::int32_t links = 0;
        answer.GetValue("LINK.COUNT", links);
        // LINK.GRID holds a department's id here. Nothing checks that the user or the department
        // exists; the join in ReadAddressBook passes over a link whose user has no entry.
        for (std::int32_t i = 1; i <= links; ++i) {
            if (!db.Execute("INSERT INTO UserDepartmentLink(DepartmentID, OwnerID, UserID) VALUES(?, ?, ?)",
                            {std::int64_t{Number(answer, Key("LINK.GRID", i))}, ownerId,
                             IdText(answer, Key("LINK.UID", i))}))
                return false;
        }

        // In the same transaction as the rows, so the date moves only when the new book is in
        // place and a failed write stays due. An owner without an ApplicationData row changes
        // nothing here.
        if (!db.Execute("UPDATE ApplicationData SET LastAddressBookRefresh = ? WHERE UserID = ?",
                        {LocalNow(), ownerId}))
            return false;
        return true;
    });
}

bool Cache::WriteContactCenterGroups(const ctl::String& owner, const ctl::XMLDocument& document)
{
    CacheConnection& db = *connection_;
    return WriteInTransaction(db, [&] {
        // The rows are shared by all users; owner serves only to find the refresh date at the end.
        const ctl::XMLDocumentIndex answer(document);
        // One set of groups and agents for all users.
        if (!db.Execute("DELETE FROM ContactCenterAgents") || !db.Execute("DELETE FROM ContactCenterGroups") ||
            !db.Execute("DELETE FROM AgentGroupLink"))
            return false;

        // The agent's id goes into AgentID as well: the group's agents are
        // found through it.
        static const std::string kInsertAgent = "INSERT INTO ContactCenterAgents(UserID, AgentID, " +
                                                EntryColumns() + ") VALUES(?, ?, " + EntryPlaceholders() + ")";
        std::int32_t agents = 0;
        answer.GetValue("USER.COUNT", agents);
        // The fields are read under the same keys as the directory's users, which is why both
        // writers can share kEntryFields.
        for (std::int32_t i = 1; i <= agents; ++i) {
            std::string id = IdText(answer, Key("USER.ID", i));
            std::vector<SqlValue> values{id, id};
            for (const EntryField& field : kEntryFields)
                values.emplace_back(Text(answer, Key(field.key, i)));
            if (!db.Execute(kInsertAgent, values))
                return false;
        }

        std::int32_t groups = 0;
        answer.GetValue("GR.COUNT", groups);
        // These ids are what AgentGroupLink refers to, and what ReadGroupAgents expects as its
        // group.
        for (std::int32_t i = 1; i <= groups; ++i) {
            if (!db.Execute("INSERT INTO ContactCenterGroups(ID, Caption, Description) VALUES(?, ?, ?)",
                            {std::int64_t{Number(answer, Key("GR.ID", i))}, Text(answer, Key("GR.CAPT", i)),
                             Text(answer, Key("GR.DESC", i))}))
                return false;
        }

        std::int32_t links = 0;
        answer.GetValue("LINK.COUNT", links);
        // The same keys as in the address book answer, but LINK.GRID now holds a contact-center
        // group. The agent's id passes through IdText like USER.ID above, so the two match in the
        // join.
        for (std::int32_t i = 1; i <= links; ++i) {
            if (!db.Execute("INSERT INTO AgentGroupLink(GroupID, AgentID) VALUES(?, ?)",
                            {std::int64_t{Number(answer, Key("LINK.GRID", i))}, IdText(answer, Key("LINK.UID", i))}))
                return false;
        }

        // Only this user's date moves, although the rows were replaced for all; another user's
        // refresh stays due on its own date.
        if (!db.Execute("UPDATE ApplicationData SET LastContactCenterGroupsRefresh = ? WHERE UserID = ?",
                        {LocalNow(), std::string(owner)}))
            return false;
        return true;
    });
}

bool Cache::WriteInbox(const ctl::String& owner, const ctl::XMLDocument& document)
{
    CacheConnection& db = *connection_;
    return WriteInTransaction(db, [&] {
        // Unlike the other two XML writers, this one clears nothing beforehand: messages that the
        // answer does not name stay in the inbox.
        const ctl::XMLDocumentIndex answer(document);
        const std::string ownerId(owner);
        double lastReceived = 0;
        std::int32_t count = 0;
        answer.GetValue("COUNT", count);
        for (std::int32_t i = 1; i <= count; ++i) {
            // The message id alone is the primary key, without the user. The delete below
            // therefore also replaces a message that was held under the same id for another user.
            std::int64_t id = MessageId(Text(answer, Key("ID", i)));
            // The server's dates are UTC; the inbox shows local time.
            double received = UtcToLocal(std::strtod(Text(answer, Key("RECV", i)).c_str(), nullptr));
            double contactTime = UtcToLocal(std::strtod(Text(answer, Key("CTIME", i)).c_str(), nullptr));
            // Both texts are variables and not read in the value list, because they may still be
            // changed before they are stored.
            std::string subject = Text(answer, Key("SUB", i));
            std::string body = Text(answer, Key("NOTE", i));
            // An empty subject or body is kept as one blank.
            if (subject.empty())
                subject = " ";
            if (body.empty())
                body = " ";
            // A message already cached is replaced, unread again.
            if (!db.Execute("DELETE FROM Inbox WHERE MessageID = ?", {id}) ||
                !db.Execute("INSERT INTO Inbox(MessageID, UserID, FromID, FromDescription, Type, IsRead, Received, "
                            "Subject, Body, Importance, ContactDuration, ContactTime) "
                            "VALUES(?, ?, ?, ?, ?, 0, ?, ?, ?, 0, ?, ?)",
                            {id, ownerId, Text(answer, Key("FROMID", i)), Text(answer, Key("FROMNAME", i)),
                             std::int64_t{Number(answer, Key("TYPE", i))}, received, subject, body,
                             std::int64_t{Number(answer, Key("CDUR", i))}, contactTime}))
                return false;
            lastReceived = received;
        }

        // The next refresh asks from the server's time, or from the last
        // message when that lies later.
        double now = 0;
        answer.GetValue("NOW", now);
        double refreshed = lastReceived > now ? lastReceived : now;
        // Stored together with the messages: were the date kept without them, the next refresh
        // would start after messages that were never written.
        if (!db.Execute("UPDATE ApplicationData SET LastInboxRefresh = ? WHERE UserID = ?", {refreshed, ownerId}))
            return false;
        return true;
    });
}

bool Cache::WriteOnlineStatus(std::int32_t count, const ctl::MemoryBuffer& block)
{
    CacheConnection& db = *connection_;
    // A count beyond the records that the block holds is cut to them.
    std::size_t records = count > 0 ? static_cast<std::size_t>(count) : 0;
    // With a count of 5 and a block of 40 bytes, 40 / 18 leaves 2 records, and the last 4 bytes
    // are not read. A negative count became 0 above; the write then has nothing to do and still
    // succeeds.
    records = std::min<std::size_t>(records, block.size / kOnlineStatusRecord);
    return WriteInTransaction(db, [&] {
        for (std::size_t i = 0; i < records; ++i) {
            // The second record starts at byte 18 and has its status in bytes 34 and 35.
            const unsigned char* record = block.data + i * kOnlineStatusRecord;
            ctl::GlobalUniqueId id;
            // The numbers are sent low byte first and are put together by shifts, so the result
            // does not depend on the machine: 78 56 34 12 gives 0x12345678. The highest byte is
            // made unsigned before its shift, as a signed int could not hold the result.
            id.Data1 = static_cast<std::uint32_t>(record[0] | record[1] << 8 | record[2] << 16) |
                       static_cast<std::uint32_t>(record[3]) << 24;
            id.Data2 = static_cast<std::uint16_t>(record[4] | record[5] << 8);
            id.Data3 = static_cast<std::uint16_t>(record[6] | record[7] << 8);
            // The last eight bytes are single bytes and keep their order.
            std::memcpy(id.Data4, record + 8, 8);
            // Low byte first as well: 02 01 gives 258.
            std::int64_t status = record[16] | record[17] << 8;
            ctl::String idText;
            id.ToString(idText);
            // The id text comes from the same ToString that IdText uses, so it matches what
            // WriteAddressBook stored. The user's entries under different owners all change; an id
            // that is not in the book changes none.
            if (!db.Execute("UPDATE AddressBook SET OnlineStatus = ? WHERE UserID = ?", {status, std::string(idText)}))
                return false;
        }
        return true;
    });
}

bool Cache::ReadSignInNames(const ctl::String& userId, ctl::String& userName, ctl::String& site)
{
    Recordset rows;
    // UserID is the primary key, so the count is 0 or 1 and the test asks whether the user has a
    // row. When it fails, the caller's two strings are left as they were.
    if (!OpenRows(rows, "SELECT UserName, Site FROM SecuredData WHERE UserID = ?", {std::string(userId)}) ||
        rows.RecordCount() != 1)
        return false;
    userName = rows.GetString("UserName");
    site = rows.GetString("Site");
    return true;
}

void Cache::DeleteCredential(const ctl::String& userId)
{
    // The result is dropped, so a caller cannot learn from here whether a row was removed.
    connection_->Execute("DELETE FROM SecuredData WHERE UserID = ?", {std::string(userId)});
}

bool Cache::StoreCredential(const ctl::String& userId, const ctl::String& site, const ctl::String& userName,
                            const ctl::MemoryBuffer& digest)
{
    // The digest is enciphered with a new RC4 session key, and the session key is
    // kept wrapped with the user's own public exchange key.
    const std::uint16_t provider = CredentialProvider();
    ctl::SecurityCodec codec;
    // A copy, because Encrypt works in place and the caller's digest must stay as it is.
    ctl::MemoryBuffer enciphered(digest);
    ctl::MemoryBuffer wrappedKey;
    ctl::String value1, value2;
    // The steps depend on each other from left to right: the digest needs the session key, and the
    // wrapped key needs the user's exchange key to be imported first. Encode returns 0 on failure,
    // and the chain stops at the first step that fails.
    bool sealed = codec.GenerateSessionKey(ctl::CALG_RC4, provider) && codec.Encrypt(enciphered) &&
                  PrepareOwnPeerKey(codec, provider) && codec.ExportSessionKey(wrappedKey) &&
                  ctl::Base64::Encode(wrappedKey, value1) != 0;
    // An empty digest enciphers to nothing and is stored as the empty text.
    if (sealed && enciphered.size != 0)
        sealed = ctl::Base64::Encode(enciphered, value2) != 0;
    if (!sealed) {
        // An older password must not stay behind as if it were the new one. This holds for a
        // failed sealing only; when the write below fails, its rollback keeps the earlier row.
        DeleteCredential(userId);
        return false;
    }

    // The sealing is finished by now, so the lock and the transaction last only for the two
    // statements. Value1 is the wrapped session key and Value2 the enciphered digest;
    // ReadStoredPassword relies on that order.
    CacheConnection& db = *connection_;
    return WriteInTransaction(db, [&] {
        return db.Execute("DELETE FROM SecuredData WHERE UserID = ?", {std::string(userId)}) &&
               db.Execute("INSERT INTO SecuredData(UserID, Value1, Value2, UserName, Site) VALUES(?, ?, ?, ?, ?)",
                          {std::string(userId), std::string(value1), std::string(value2), std::string(userName),
                           std::string(site)});
    });
}

bool Cache::ReadStoredPassword(const ctl::String& userId, ctl::MemoryBuffer& digest)
{
    // Emptied first, so that a return before the decoding hands back no old content.
    digest.size = 0;
    ctl::String value1, value2;
    {
        // The block ends the recordset's life before the deciphering starts; only the two texts
        // are needed from it.
        Recordset rows;
        if (!OpenRows(rows, "SELECT Value1, Value2 FROM SecuredData WHERE UserID = ?", {std::string(userId)}) ||
            rows.RecordCount() != 1)
            return false;
        value1 = rows.GetString("Value1");
        value2 = rows.GetString("Value2");
    }

    ctl::MemoryBuffer wrappedKey;
    ctl::Base64::Decode(value1, wrappedKey);
    // Decoded straight into the caller's buffer, where Decrypt later replaces the enciphered bytes
    // with the plain ones.
    ctl::Base64::Decode(value2, digest);
    ctl::SecurityCodec codec;
    // Mirrors StoreCredential: the user's exchange key comes first, then the session key that was
    // wrapped with it, then the digest.
    if (PrepareOwnPeerKey(codec, CredentialProvider()) && codec.ImportSessionKey(wrappedKey) &&
        codec.Decrypt(digest))
        return true;
    // The buffer may still hold the enciphered bytes, which must not reach the caller as a digest.
    digest.size = 0;
    return false;
}

}  // namespace corvex
