#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "corvex/mediasettings/NetMeetingData.h"
#include "corvex/cache/Recordset.h"
#include "ctl/Map.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "ctl/XMLDocument.h"

namespace corvex {

class CacheConnection;
class SecuredOptions;

// The engine's local database: what the servers sent last (the public address
// book with its departments, the contact-center groups with their agents, the
// inbox), the user's application settings, the stored sign-in data, and the
// ring-tone and conferencing-device catalogues. The collection objects read
// their rows from it; the answers of the web pages replace the cached rows.
//
// The database is one SQLite file, created with its tables and catalogue rows
// when it is missing; a file that is not a readable database is moved aside and
// created again. Every statement takes its values as bound parameters, every
// writer runs in one transaction (a failure leaves the previous rows whole), and
// dates are stored as OLE automation dates.
//
// The cache is used from the main thread and from the workers that deliver the
// web answers: each operation holds the connection's lock while it runs.
// No operation throws; failures are false (or 0).
class Cache {
public:
    // The registry value that names this installation's user (the key of the
    // stored sign-in data), under the current user's root.
    static constexpr const char* UserIdKey = "Software\\Velmora\\Orvane";
    static constexpr const char* UserIdValue = "UserID";

    // The sort orders the readers accept (ESortType).
    static bool IsAddressBookSort(std::int32_t sort) { return sort >= 1 && sort <= 3; }
    static bool IsInboxSort(std::int32_t sort) { return sort >= 4 && sort <= 6; }
    static bool IsGroupAgentsSort(std::int32_t sort) { return sort == 1 || sort == 2; }

    // The cache file: $XDG_DATA_HOME/zarno/cache.db (~/.local/share/zarno/cache.db).
    static std::filesystem::path DefaultPath();

    Cache();
    explicit Cache(std::filesystem::path file);
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    virtual ~Cache();

    // Connects once (creating the database when needed) and, in any case, makes
    // sure the installation's user id exists in the registry. True when open.
    bool Open();
    void Close();
    bool IsOpened() const { return opened_; }

    // Readers into a caller's recordset: a recordset that is already open is run
    // again (the arguments are not looked at); otherwise the statement is opened.
    // A sort outside the reader's range is refused before the recordset is touched.
    bool ReadAddressBook(std::int32_t department, std::int32_t entryType, std::int32_t sort, const ctl::String& owner,
                         Recordset& rows);
    bool ReadDepartments(const ctl::String& owner, Recordset& rows);
    bool ReadContactCenterGroups(Recordset& rows);
    bool ReadInbox(const ctl::String& owner, std::int32_t sort, Recordset& rows);
    bool ReadGroupAgents(std::int32_t group, std::int32_t sort, Recordset& rows);
    bool OpenApplicationData(const ctl::String& userId, Recordset& rows);
    // Always a fresh statement.
    bool ReadRingTone(std::int32_t id, Recordset& rows);
    bool ReadConferencingDevice(std::int32_t id, Recordset& rows);

    std::int32_t CountRingTones();
    // Fills body with the message's body ("" when there is no such message);
    // true when the statement ran.
    bool ReadMessageBody(std::int32_t messageId, std::string& body);
    // The same, telling in found whether the message is there at all.
    bool ReadMessageBody(std::int32_t messageId, std::string& body, bool& found);
    void ReadDeviceCapabilities(std::int32_t device, bool& audio, bool& video, bool& data);

    bool MarkMessageRead(std::int32_t messageId, bool read);
    bool DeleteMessage(std::int32_t messageId);
    // Writes the settings of the recordset's current ApplicationData row.
    bool UpdateApplicationData(Recordset& row);
    bool ResetOnlineStatus();

    // Writers of the web answers; each replaces its rows in one transaction.
    bool WriteAddressBook(const ctl::String& owner, const ctl::XMLDocument& answer);
    bool WriteContactCenterGroups(const ctl::String& owner, const ctl::XMLDocument& answer);
    bool WriteInbox(const ctl::String& owner, const ctl::XMLDocument& answer);
    // count records of 18 bytes: the user's GUID and a 16-bit status.
    bool WriteOnlineStatus(std::int32_t count, const ctl::MemoryBuffer& block);

    // The stored sign-in data of the installation's user id: the password
    // digest is kept enciphered with a session key that only the user's key
    // container can unwrap.
    bool StoreCredential(const ctl::String& userId, const ctl::String& site, const ctl::String& userName,
                         const ctl::MemoryBuffer& digest);
    bool ReadSignInNames(const ctl::String& userId, ctl::String& userName, ctl::String& site);
    bool ReadStoredPassword(const ctl::String& userId, ctl::MemoryBuffer& digest);
    void DeleteCredential(const ctl::String& userId);

    NetMeetingData& Settings() { return settings_; }
    // The live SecuredOptions objects by their handle; emptied by Close.
    ctl::Map<std::uint32_t, SecuredOptions*>& SecuredOptionsTable() { return securedOptions_; }

    const std::filesystem::path& path() const { return file_; }

private:
    // Step 2 of reading into a caller's recordset.
    bool OpenRows(Recordset& rows, std::string sql, std::vector<SqlValue> parameters);
    bool CreateSchema();
    bool EnsureInstallationUserId();

    std::filesystem::path file_;
    std::shared_ptr<CacheConnection> connection_;
    bool opened_ = false;
    NetMeetingData settings_;
    ctl::Map<std::uint32_t, SecuredOptions*> securedOptions_;
};

}  // namespace corvex
