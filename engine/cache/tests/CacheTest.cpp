/*
 * Drives Cache and Recordset end to end: answers built as XMLDocument values go through the Write
 * methods into a SQLite file, and the Read methods bring them back as sorted and filtered
 * recordsets. The expected orders and counts follow from small directory, group and inbox answers
 * made by the helper functions. The fixture starts each test with a new database file, and its
 * Scalar helper reads that file over a separate connection when a result has to be seen past the
 * cache. Other tests cover writes that fail halfway, damaged or unopenable files, and writers and
 * readers running at the same time.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "corvex/cache/Cache.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/Time.h"
#include "ctl/Win32Registry.h"
#include "ctl/XMLDocument.h"

namespace corvex {

namespace {

const ctl::String kOwner = "0A1B2C3D-0000-4000-8000-00000000000A";
const ctl::String kOtherOwner = "0A1B2C3D-0000-4000-8000-00000000000B";
const char* const kUser1 = "11111111-1111-4111-8111-111111111111";
const char* const kUser2 = "22222222-2222-4222-8222-222222222222";
const char* const kUser3 = "33333333-3333-4333-8333-333333333333";

// Texts that broke statements built as text: quotes, percent signs, SQL and
// non-ASCII characters.
const char* const kHostile = "O'Brien \"Bob\" 100% ; DROP TABLE AddressBook; -- Zo\xC3\xAB \xE6\x97\xA5";

// The result counts days, with the time of day as the fraction, so tests can subtract whole days
// from it and use 1.0 / 24 as a tolerance of one hour.
double LocalNow()
{
    ctl::SYSTEMTIME now;
    ctl::GetLocalTime(now);
    double date = 0;
    ctl::SystemTimeToVariantTime(now, date);
    return date;
}

// Joins name and index into the key of a list entry: "DEP.CAPT" with index 2 becomes "DEP.CAPT.2".
// Indexes in the answers start at 1, and a matching COUNT value says how many entries there are.
void Set(ctl::XMLDocument& document, const char* name, int index, const char* value)
{
    ctl::String key;
    key.Format("%s.%d", name, index);
    document.SetValue(key, value);
}

void SetNumber(ctl::XMLDocument& document, const char* name, int index, std::int32_t value)
{
    ctl::String key;
    key.Format("%s.%d", name, index);
    document.SetValue(key, value);
}

// One directory entry with the given names; every other text field holds the
// hostile text.
void AddEntry(ctl::XMLDocument& document, int index, const char* id, const char* first, const char* last,
              const char* email)
{
    Set(document, "USER.ID", index, id);
    Set(document, "USER.FNAME", index, first);
    Set(document, "USER.LNAME", index, last);
    Set(document, "USER.EML", index, email);
    for (const char* key : {"USER.ADDR", "USER.CITY", "USER.STATE", "USER.ZIP", "USER.HPH", "USER.CPH", "USER.BPH",
                            "USER.FAX"})
        Set(document, key, index, kHostile);
}

// Each sort column puts the three users in a different order: first name gives 2, 1, 3, last name
// gives 3, 1, 2 and email gives 2, 3, 1. Upper and lower case are mixed, so a plain byte
// comparison would put "bob" after "Carol" and fail the tests. Department 7 has users 1 and 3 as
// members, and department 8 has none.
ctl::XMLDocument AddressBookAnswer()
{
    ctl::XMLDocument answer;
    answer.SetValue("USER.COUNT", std::int32_t{3});
    AddEntry(answer, 1, kUser1, "bob", kHostile, "zed@example.com");
    AddEntry(answer, 2, kUser2, "Alice", "Young", "amy@example.com");
    AddEntry(answer, 3, kUser3, "Carol", "adams", "Max@example.com");
    answer.SetValue("DEP.COUNT", std::int32_t{2});
    SetNumber(answer, "DEP.ID", 1, 7);
    Set(answer, "DEP.CAPT", 1, "Sales");
    Set(answer, "DEP.DESC", 1, kHostile);
    SetNumber(answer, "DEP.ID", 2, 8);
    Set(answer, "DEP.CAPT", 2, "accounts");
    Set(answer, "DEP.DESC", 2, "");
    answer.SetValue("LINK.COUNT", std::int32_t{2});
    SetNumber(answer, "LINK.GRID", 1, 7);
    Set(answer, "LINK.UID", 1, kUser1);
    SetNumber(answer, "LINK.GRID", 2, 7);
    Set(answer, "LINK.UID", 2, kUser3);
    return answer;
}

class CacheTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(Cache::DefaultPath());
        ASSERT_TRUE(cache.Open());
    }

    // One value of the database, read past the cache; "NULL" for NULL.
    std::string Scalar(const std::string& sql)
    {
        sqlite3* db = nullptr;
        // This text stays in place when the open, the prepare or the step fails, so a broken query
        // shows up as a mismatch and can't be taken for a NULL value.
        std::string result = "(no row)";
        if (sqlite3_open(cache.path().c_str(), &db) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                result = text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            // Reached after a failed prepare as well; finalizing a null statement does nothing.
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return result;
    }

    // Expects the recordset to stand on its first row and leaves it there again. With three rows
    // the loop ends one past the last, at position 3, and the final Move(-3) goes back to 0. Tests
    // rely on this when they call Move(1) afterwards to reach the second row.
    std::vector<std::string> Column(Recordset& rows, const char* column)
    {
        std::vector<std::string> values;
        for (std::int32_t i = 0; i < rows.RecordCount(); ++i) {
            values.push_back(rows.GetText(column));
            rows.Move(1);
        }
        rows.Move(-rows.RecordCount());
        return values;
    }

    Cache cache;
};

using Texts = std::vector<std::string>;

TEST_F(CacheTest, FirstApplicationDataRowHasTheDefaultsAndIsCreatedOnce)
{
    Recordset row;
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, row));
    ASSERT_EQ(row.RecordCount(), 1);
    std::int32_t value = -1;
    EXPECT_EQ(row.GetLong("AddressBookRefreshFrequency", value), 1440);
    EXPECT_EQ(row.GetLong("InboxRefreshFrequency", value), 5);
    EXPECT_EQ(row.GetLong("ConferencingDevice", value), 1);
    EXPECT_EQ(row.GetLong("ConnectionSpeed", value), 3);
    EXPECT_EQ(row.GetLong("RingTone", value), 1);
    EXPECT_EQ(row.GetLong("GlimraBandwidth", value), 0);
    // Both refreshes two days back, at midnight: the first refresh is due at once.
    double twoDaysBack = std::floor(LocalNow() - 2.0);
    // A local time of 45000.6 gives floor(44998.6) = 44998.0, a whole number and therefore
    // midnight. The start value of -1 can't equal that, so a GetDate that wrote nothing would be
    // noticed.
    double date = -1;
    row.GetDate("LastAddressBookRefresh", date);
    EXPECT_DOUBLE_EQ(date, twoDaysBack);
    row.GetDate("LastInboxRefresh", date);
    EXPECT_DOUBLE_EQ(date, twoDaysBack);
    // SQLite keeps a type with each value, so this checks that the date is stored as a number,
    // which a successful GetDate alone would not prove.
    EXPECT_EQ(Scalar("SELECT typeof(LastInboxRefresh) FROM ApplicationData"), "real");

    Recordset again;
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, again));
    // The second open must find the existing row for this owner and not insert another.
    EXPECT_EQ(Scalar("SELECT Count(*) FROM ApplicationData"), "1");
}

TEST_F(CacheTest, OptionEditsStayInTheRecordsetUntilUpdateApplicationData)
{
    Recordset row;
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, row));
    row.SetLong("RingTone", 3);
    // Update finishes the edit inside the recordset only. The file changes when the recordset is
    // handed to UpdateApplicationData, so opening the data again before that brings back the old
    // value.
    row.Update();
    // A requery drops what was not written.
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, row));
    std::int32_t value = 0;
    EXPECT_EQ(row.GetLong("RingTone", value), 1);

    row.SetLong("RingTone", 3);
    row.SetLong("GlimraBandwidth", 64);
    // An empty text is written to the file as one blank, which is why the check below expects "[
    // ]" and not "[]".
    row.SetString("IPAddress", "");
    row.Update();
    // Reads the file over another connection, where the edit must not be visible yet.
    EXPECT_EQ(Scalar("SELECT RingTone FROM ApplicationData"), "1");
    ASSERT_TRUE(cache.UpdateApplicationData(row));
    EXPECT_EQ(Scalar("SELECT RingTone || ',' || GlimraBandwidth || ',[' || IPAddress || ']' FROM ApplicationData"),
              "3,64,[ ]");

    row.SetString("IPAddress", kHostile);
    row.Update();
    ASSERT_TRUE(cache.UpdateApplicationData(row));
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, row));
    EXPECT_EQ(row.GetText("IPAddress"), kHostile);

    // A recordset that was never opened has no row to write, and the call reports that as a
    // failure.
    Recordset empty;
    EXPECT_FALSE(cache.UpdateApplicationData(empty));
}

TEST_F(CacheTest, AddressBookRoundTripKeepsEveryTextExactlyInEachSortOrder)
{
    // Creates the owner's row with a refresh time two days back, so the check at the end can tell
    // that WriteAddressBook moved it to the current time.
    Recordset settings;
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, settings));
    ASSERT_TRUE(cache.WriteAddressBook(kOwner, AddressBookAnswer()));

    struct Case {
        std::int32_t sort;
        const char* column;
        Texts expected;
    };
    const Case cases[] = {
        {1, "FirstName", {"Alice", "bob", "Carol"}},  // without regard to case
        {2, "LastName", {"adams", kHostile, "Young"}},
        {3, "EMail1", {"amy@example.com", "Max@example.com", "zed@example.com"}},
    };
    for (const Case& c : cases) {
        Recordset rows;
        // Department 0 applies no department filter, and 1 is the entry type of directory entries,
        // as opposed to the private entries of type 2. The third argument selects the sort column.
        ASSERT_TRUE(cache.ReadAddressBook(0, 1, c.sort, kOwner, rows)) << c.sort;
        EXPECT_EQ(Column(rows, c.column), c.expected) << c.sort;
    }

    Recordset rows;
    ASSERT_TRUE(cache.ReadAddressBook(0, 1, 2, kOwner, rows));
    // In last name order the second row is user 1, whose hostile last name sorts between "adams"
    // and "Young".
    rows.Move(1);
    for (const char* column : {"LastName", "Address", "City", "State", "Zip", "HomePhone", "CellPhone",
                               "BusinessPhone", "Fax"})
        EXPECT_EQ(rows.GetText(column), kHostile) << column;
    EXPECT_EQ(rows.GetText("UserID"), kUser1);
    EXPECT_EQ(rows.GetText("OwnerID"), kOwner);
    std::int32_t status = 0;
    // The answer carries no online status; rows written from it start with 1.
    EXPECT_EQ(rows.GetLong("OnlineStatus", status), 1);

    Recordset departments;
    ASSERT_TRUE(cache.ReadDepartments(kOwner, departments));
    EXPECT_EQ(Column(departments, "Caption"), (Texts{"accounts", "Sales"}));
    departments.Move(1);
    EXPECT_EQ(departments.GetText("Description"), kHostile);

    Recordset members;
    // Only users linked to department 7 come back, so Alice is left out.
    ASSERT_TRUE(cache.ReadAddressBook(7, 1, 1, kOwner, members));
    EXPECT_EQ(Column(members, "FirstName"), (Texts{"bob", "Carol"}));
    EXPECT_EQ(members.GetText("DepartmentID"), "7");

    double refreshed = 0;
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, settings));
    settings.GetDate("LastAddressBookRefresh", refreshed);
    // The tolerance is one hour, far less than the two days by which the initial value lies in the
    // past.
    EXPECT_NEAR(refreshed, LocalNow(), 1.0 / 24);
}

TEST_F(CacheTest, AddressBookRefreshKeepsPrivateEntriesAndOtherOwners)
{
    ASSERT_TRUE(cache.WriteAddressBook(kOwner, AddressBookAnswer()));
    ASSERT_TRUE(cache.WriteAddressBook(kOtherOwner, AddressBookAnswer()));
    // A private entry (type 2) of the owner.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(cache.path().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO AddressBook(UserID, OwnerID, EntryType, FirstName) VALUES"
                           "('44444444-4444-4444-8444-444444444444', '0A1B2C3D-0000-4000-8000-00000000000A', 2, 'Pat')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Writing an address book replaces the owner's directory rows and does not merge them: users 1
    // and 3 and both departments have to disappear. Counts of 0 are valid and mean empty lists,
    // unlike counts that are absent.
    ctl::XMLDocument smaller;
    smaller.SetValue("USER.COUNT", std::int32_t{1});
    AddEntry(smaller, 1, kUser2, "Alice", "Young", "amy@example.com");
    smaller.SetValue("DEP.COUNT", std::int32_t{0});
    smaller.SetValue("LINK.COUNT", std::int32_t{0});
    ASSERT_TRUE(cache.WriteAddressBook(kOwner, smaller));

    Recordset mine, other, personal;
    ASSERT_TRUE(cache.ReadAddressBook(0, 1, 1, kOwner, mine));
    EXPECT_EQ(Column(mine, "FirstName"), Texts{"Alice"});
    ASSERT_TRUE(cache.ReadAddressBook(0, 1, 1, kOtherOwner, other));
    // The other owner stored the same three user ids, so the delete before the new rows has to
    // filter by owner and not just by user.
    EXPECT_EQ(other.RecordCount(), 3);
    ASSERT_TRUE(cache.ReadAddressBook(0, 2, 1, kOwner, personal));
    EXPECT_EQ(Column(personal, "FirstName"), Texts{"Pat"});
    EXPECT_EQ(Scalar("SELECT Count(*) FROM Departments WHERE OwnerID = '" + kOwner + "'"), "0");
    EXPECT_EQ(Scalar("SELECT Count(*) FROM UserDepartmentLink WHERE OwnerID = '" + kOtherOwner + "'"), "2");
}

TEST_F(CacheTest, DepartmentMembersByFirstNameFilterTheLinksByOwnerToo)
{
    ASSERT_TRUE(cache.WriteAddressBook(kOwner, AddressBookAnswer()));
    // The other owner links the same user to the same department number.
    ctl::XMLDocument other;
    other.SetValue("USER.COUNT", std::int32_t{0});
    other.SetValue("DEP.COUNT", std::int32_t{0});
    other.SetValue("LINK.COUNT", std::int32_t{1});
    SetNumber(other, "LINK.GRID", 1, 7);
    Set(other, "LINK.UID", 1, kUser1);
    // This answer has no users, so the other owner gains nothing but a link row. Department 7 now
    // has three link rows: users 1 and 3 for kOwner, and user 1 for kOtherOwner.
    ASSERT_TRUE(cache.WriteAddressBook(kOtherOwner, other));

    Recordset byFirstName, byLastName;
    ASSERT_TRUE(cache.ReadAddressBook(7, 1, 1, kOwner, byFirstName));
    EXPECT_EQ(byFirstName.RecordCount(), 2);
    ASSERT_TRUE(cache.ReadAddressBook(7, 1, 2, kOwner, byLastName));
    EXPECT_EQ(byLastName.RecordCount(), 3);  // bob twice: one link row per owner
}

TEST_F(CacheTest, WriterThatFailsHalfwayLeavesThePreviousRowsWhole)
{
    ASSERT_TRUE(cache.WriteAddressBook(kOwner, AddressBookAnswer()));

    struct Case {
        const char* name;
        const char* key;
        std::int32_t count;
    };
    // Counts larger than the entries present.
    const Case cases[] = {{"users", "USER.COUNT", 4}, {"departments", "DEP.COUNT", 3}, {"links", "LINK.COUNT", 9}};
    for (const Case& c : cases) {
        // Each round starts from a complete answer and raises a single count, so reading fails at
        // the first entry that isn't there, for example USER.ID.4 when USER.COUNT is 4.
        ctl::XMLDocument answer = AddressBookAnswer();
        answer.SetValue(c.key, c.count);
        EXPECT_FALSE(cache.WriteAddressBook(kOwner, answer)) << c.name;
        // All three lists are read after each failure, because an error in one of them must also
        // undo what was already changed in the others.
        Recordset rows, departments, members;
        ASSERT_TRUE(cache.ReadAddressBook(0, 1, 1, kOwner, rows));
        EXPECT_EQ(rows.RecordCount(), 3) << c.name;
        ASSERT_TRUE(cache.ReadDepartments(kOwner, departments));
        EXPECT_EQ(departments.RecordCount(), 2) << c.name;
        ASSERT_TRUE(cache.ReadAddressBook(7, 1, 1, kOwner, members));
        EXPECT_EQ(members.RecordCount(), 2) << c.name;
    }
    // A document without any count is an error. Accepting it as an empty list would wipe the
    // stored rows.
    ctl::XMLDocument empty;
    EXPECT_FALSE(cache.WriteAddressBook(kOwner, empty));
    EXPECT_FALSE(cache.WriteContactCenterGroups(kOwner, empty));
    EXPECT_FALSE(cache.WriteInbox(kOwner, empty));
}

// Group 30 has users 1 and 2, and group 31 has user 3. User 2 sorts before user 1 by first name
// and by last name, the reverse of the link order, so agents returned unsorted would fail the
// test.
ctl::XMLDocument GroupsAnswer()
{
    ctl::XMLDocument answer;
    answer.SetValue("USER.COUNT", std::int32_t{3});
    AddEntry(answer, 1, kUser1, "Zoe", "Brown", "z@example.com");
    AddEntry(answer, 2, kUser2, kHostile, "adams", "a@example.com");
    AddEntry(answer, 3, kUser3, "Carl", "Cole", "c@example.com");
    answer.SetValue("GR.COUNT", std::int32_t{2});
    SetNumber(answer, "GR.ID", 1, 30);
    Set(answer, "GR.CAPT", 1, "support");
    Set(answer, "GR.DESC", 1, kHostile);
    SetNumber(answer, "GR.ID", 2, 31);
    Set(answer, "GR.CAPT", 2, "Billing");
    Set(answer, "GR.DESC", 2, "");
    answer.SetValue("LINK.COUNT", std::int32_t{3});
    SetNumber(answer, "LINK.GRID", 1, 30);
    Set(answer, "LINK.UID", 1, kUser1);
    SetNumber(answer, "LINK.GRID", 2, 30);
    Set(answer, "LINK.UID", 2, kUser2);
    SetNumber(answer, "LINK.GRID", 3, 31);
    Set(answer, "LINK.UID", 3, kUser3);
    return answer;
}

TEST_F(CacheTest, GroupsRoundTripAndEachGroupFindsItsAgents)
{
    Recordset settings;
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, settings));
    ASSERT_TRUE(cache.WriteContactCenterGroups(kOwner, GroupsAnswer()));
    ASSERT_TRUE(cache.WriteContactCenterGroups(kOwner, GroupsAnswer()));  // replaces, never adds

    Recordset groups;
    ASSERT_TRUE(cache.ReadContactCenterGroups(groups));
    // "Billing" is written second and starts with a capital, yet comes first: the groups are
    // sorted by caption.
    EXPECT_EQ(Column(groups, "Caption"), (Texts{"Billing", "support"}));
    groups.Move(1);
    EXPECT_EQ(groups.GetText("Description"), kHostile);

    Recordset byFirst, byLast, other;
    ASSERT_TRUE(cache.ReadGroupAgents(30, 1, byFirst));
    EXPECT_EQ(Column(byFirst, "FirstName"), (Texts{kHostile, "Zoe"}));
    EXPECT_EQ(byFirst.GetText("UserID"), kUser2);
    // The agent rows carry the group they were found through, next to the columns of the user.
    EXPECT_EQ(byFirst.GetText("GroupID"), "30");
    ASSERT_TRUE(cache.ReadGroupAgents(30, 2, byLast));
    EXPECT_EQ(Column(byLast, "LastName"), (Texts{"adams", "Brown"}));
    ASSERT_TRUE(cache.ReadGroupAgents(31, 1, other));
    EXPECT_EQ(Column(other, "FirstName"), Texts{"Carl"});

    double refreshed = 0;
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, settings));
    settings.GetDate("LastContactCenterGroupsRefresh", refreshed);
    EXPECT_NEAR(refreshed, LocalNow(), 1.0 / 24);
}

// The received argument is a date in days written as text: "45000.25" is 06:00 on day 45000. The
// same text serves as RECV and as CTIME, and every message gets the same sender and a duration of
// 42.
void AddMessage(ctl::XMLDocument& answer, int index, const char* id, std::int32_t type, const char* subject,
                const char* body, const char* received)
{
    Set(answer, "ID", index, id);
    Set(answer, "FROMID", index, kUser1);
    Set(answer, "FROMNAME", index, kHostile);
    SetNumber(answer, "TYPE", index, type);
    Set(answer, "SUB", index, subject);
    Set(answer, "NOTE", index, body);
    Set(answer, "RECV", index, received);
    Set(answer, "CTIME", index, received);
    SetNumber(answer, "CDUR", index, 42);
}

TEST_F(CacheTest, InboxRoundTripWithBlankTextsFilterSortAndReadMarks)
{
    Recordset settings;
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, settings));
    ctl::XMLDocument answer;
    answer.SetValue("COUNT", std::int32_t{4});
    AddMessage(answer, 1, "101", 11, "beta", "", "45000.5");
    AddMessage(answer, 2, "102", 4, "", kHostile, "45000.25");
    // Blanks around an id are tolerated, since the write below has to succeed with " 103 " in the
    // answer.
    AddMessage(answer, 3, " 103 ", 1, "meeting", "hidden", "45000.75");  // meetings are not shown
    AddMessage(answer, 4, "104", 9, "Alpha", "x", "45001.0");
    answer.SetValue("NOW", 45000.9);
    ASSERT_TRUE(cache.WriteInbox(kOwner, answer));

    struct Case {
        std::int32_t sort;
        Texts ids;
    };
    // Ordering by type (4, 9, 11) or by subject (blank, "Alpha", "beta") gives 102, 104, 101
    // either way, which is what sorts 4 and 5 expect. The received times 45000.25, 45000.5 and
    // 45001.0 give the order expected of sort 6. Message 103 is stored but must not appear in any
    // of them.
    const Case cases[] = {{4, {"102", "104", "101"}}, {5, {"102", "104", "101"}}, {6, {"102", "101", "104"}}};
    for (const Case& c : cases) {
        Recordset rows;
        ASSERT_TRUE(cache.ReadInbox(kOwner, c.sort, rows)) << c.sort;
        EXPECT_EQ(Column(rows, "MessageID"), c.ids) << c.sort;
    }

    Recordset rows;
    ASSERT_TRUE(cache.ReadInbox(kOwner, 6, rows));
    EXPECT_EQ(rows.GetText("Subject"), " ");  // blank subject kept as one blank
    EXPECT_EQ(rows.GetText("FromDescription"), kHostile);
    EXPECT_EQ(rows.GetText("FromID"), kUser1);
    std::int32_t number = 0;
    EXPECT_EQ(rows.GetLong("ContactDuration", number), 42);
    double received = 0;
    rows.GetDate("Received", received);
    // WriteInbox turns the received time into local time. The expected value goes through the same
    // conversion, so the check holds in whatever time zone the machine uses.
    ctl::Time local;
    ctl::VariantTimeToSystemTime(45000.25, local);
    local.ToLocal();
    double expected = 0;
    ctl::SystemTimeToVariantTime(local, expected);
    EXPECT_DOUBLE_EQ(received, expected);

    std::string body;
    ASSERT_TRUE(cache.ReadMessageBody(102, body));
    EXPECT_EQ(body, kHostile);
    ASSERT_TRUE(cache.ReadMessageBody(101, body));
    EXPECT_EQ(body, " ");
    // Reading an unknown message is not an error. The text still holds the blank from message 101,
    // so the empty result shows that it was overwritten.
    ASSERT_TRUE(cache.ReadMessageBody(999, body));
    EXPECT_EQ(body, "");
    // Only the presence tells a missing message from an empty body.
    bool found = true;
    ASSERT_TRUE(cache.ReadMessageBody(999, body, found));
    EXPECT_FALSE(found);
    ASSERT_TRUE(cache.ReadMessageBody(101, body, found));
    EXPECT_TRUE(found);

    ASSERT_TRUE(cache.MarkMessageRead(102, true));
    ASSERT_TRUE(cache.ReadInbox(kOwner, 6, rows));  // re-runs the open statement
    std::uint8_t read = 0;
    rows.GetBool("IsRead", read);
    EXPECT_EQ(read, 1);
    // The server sends the message again: it is unread again.
    ctl::XMLDocument again;
    again.SetValue("COUNT", std::int32_t{1});
    // The id 102 is already stored, so this entry has to replace that row, and the read mark set
    // above is lost with it.
    AddMessage(again, 1, "102", 4, "", kHostile, "45000.25");
    again.SetValue("NOW", 45000.0);
    ASSERT_TRUE(cache.WriteInbox(kOwner, again));
    ASSERT_TRUE(cache.ReadInbox(kOwner, 6, rows));
    rows.GetBool("IsRead", read);
    EXPECT_EQ(read, 0);
    // Still 101, 102 and 104: the repeated message was not added twice, and the two that the
    // second answer leaves out were kept. An inbox write adds to what is stored, where an address
    // book write replaces it.
    EXPECT_EQ(rows.RecordCount(), 3);

    ASSERT_TRUE(cache.DeleteMessage(104));
    ASSERT_TRUE(cache.ReadInbox(kOwner, 6, rows));
    EXPECT_EQ(rows.RecordCount(), 2);
}

TEST_F(CacheTest, InboxRefreshTimeIsTheLaterOfNowAndTheLastMessage)
{
    Recordset settings;
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, settings));
    ctl::XMLDocument answer;
    answer.SetValue("COUNT", std::int32_t{0});
    answer.SetValue("NOW", 45000.5);
    ASSERT_TRUE(cache.WriteInbox(kOwner, answer));
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, settings));
    double refreshed = 0;
    settings.GetDate("LastInboxRefresh", refreshed);
    // With no messages in the answer the refresh time is NOW exactly as it came, without a shift
    // to local time.
    EXPECT_DOUBLE_EQ(refreshed, 45000.5);

    // A message from the future (in local time) moves the refresh time to it.
    ctl::XMLDocument future;
    future.SetValue("COUNT", std::int32_t{1});
    AddMessage(future, 1, "7", 11, "s", "b", "60000.5");
    future.SetValue("NOW", 45000.5);
    ASSERT_TRUE(cache.WriteInbox(kOwner, future));
    ASSERT_TRUE(cache.OpenApplicationData(kOwner, settings));
    settings.GetDate("LastInboxRefresh", refreshed);
    // The message time is 15000 days after NOW, so it wins. It is shifted to local time first, and
    // since time zone offsets are shorter than a day, a tolerance of 1.0 covers them.
    EXPECT_NEAR(refreshed, 60000.5, 1.0);
}

TEST_F(CacheTest, MessageIdThatIsNoNumberFailsTheWholeAnswer)
{
    ctl::XMLDocument good;
    good.SetValue("COUNT", std::int32_t{1});
    AddMessage(good, 1, "5", 11, "kept", "b", "45000");
    good.SetValue("NOW", 45000.0);
    ASSERT_TRUE(cache.WriteInbox(kOwner, good));

    // The ids cover a number followed by other text, no digits at all, and a value of 20 digits,
    // which is more than a signed 64-bit integer can hold.
    for (const char* id : {"6 OR 1=1", "", "x", "99999999999999999999"}) {
        ctl::XMLDocument bad;
        bad.SetValue("COUNT", std::int32_t{2});
        // The valid message 8 comes before the bad one, so it may already have been inserted when
        // the id is refused. The final check, which finds only "kept", shows that it was taken
        // back.
        AddMessage(bad, 1, "8", 11, "new", "b", "45000");
        AddMessage(bad, 2, id, 11, "bad", "b", "45000");
        bad.SetValue("NOW", 45000.0);
        EXPECT_FALSE(cache.WriteInbox(kOwner, bad)) << id;
    }
    Recordset rows;
    ASSERT_TRUE(cache.ReadInbox(kOwner, 6, rows));
    EXPECT_EQ(Column(rows, "Subject"), Texts{"kept"});
}

// Appends one record of 18 bytes: the 16 bytes of the id and then 2 bytes of status. Two records
// and one stray byte make the 37 bytes that the test below asserts.
void AppendStatus(ctl::MemoryBuffer& block, const char* id, std::uint16_t status)
{
    ctl::GlobalUniqueId guid;
    guid.FromString(id);
    block << guid << status;
}

TEST_F(CacheTest, OnlineStatusReachesEveryOwnerAndACountBeyondTheBlockIsCut)
{
    ASSERT_TRUE(cache.WriteAddressBook(kOwner, AddressBookAnswer()));
    ASSERT_TRUE(cache.WriteAddressBook(kOtherOwner, AddressBookAnswer()));

    ctl::MemoryBuffer block;
    AppendStatus(block, kUser1, 3);
    AppendStatus(block, kUser3, 4);
    block << std::uint8_t{0xAA};  // the start of a record that is not there
    ASSERT_EQ(block.size, 37u);
    // The count claims nine records, but 37 bytes hold only two whole ones. The count is cut to
    // what is there, and the call still succeeds.
    ASSERT_TRUE(cache.WriteOnlineStatus(9, block));

    // Joins the status of the user's rows for all owners, so "3,3" means that both address books
    // were updated. SQLite doesn't promise an order for group_concat, which doesn't matter while
    // the values are equal.
    auto status = [this](const char* user) {
        return Scalar(std::string("SELECT group_concat(OnlineStatus) FROM AddressBook WHERE UserID = '") + user +
                      "'");
    };
    EXPECT_EQ(status(kUser1), "3,3");
    EXPECT_EQ(status(kUser2), "1,1");
    EXPECT_EQ(status(kUser3), "4,4");
    EXPECT_EQ(Scalar("SELECT Count(*) FROM AddressBook WHERE OnlineStatus = 0"), "0");

    ASSERT_TRUE(cache.WriteOnlineStatus(-1, block));
    EXPECT_EQ(status(kUser1), "3,3");
    ASSERT_TRUE(cache.ResetOnlineStatus());
    EXPECT_EQ(Scalar("SELECT group_concat(DISTINCT OnlineStatus) FROM AddressBook"), "1");
}

TEST_F(CacheTest, InvalidSortIsRefusedWithoutSpoilingTheRecordset)
{
    // The tables are filled first, so the empty results below come from the refused sort and not
    // from a lack of rows.
    ASSERT_TRUE(cache.WriteAddressBook(kOwner, AddressBookAnswer()));
    ctl::XMLDocument inbox;
    inbox.SetValue("COUNT", std::int32_t{1});
    AddMessage(inbox, 1, "1", 11, "s", "b", "45000");
    inbox.SetValue("NOW", 45000.0);
    ASSERT_TRUE(cache.WriteInbox(kOwner, inbox));
    ASSERT_TRUE(cache.WriteContactCenterGroups(kOwner, GroupsAnswer()));

    Recordset rows;
    // Valid sorts are 1 to 3 for the address book, 4 to 6 for the inbox and 1 to 2 for group
    // agents. The values tried here include the neighbours on both sides of each range.
    for (std::int32_t sort : {0, 4, -1})
        EXPECT_FALSE(cache.ReadAddressBook(0, 1, sort, kOwner, rows)) << sort;
    for (std::int32_t sort : {3, 7})
        EXPECT_FALSE(cache.ReadInbox(kOwner, sort, rows)) << sort;
    for (std::int32_t sort : {0, 3})
        EXPECT_FALSE(cache.ReadGroupAgents(30, sort, rows)) << sort;
    EXPECT_FALSE(rows.IsOpen());
    EXPECT_EQ(rows.RecordCount(), 0);

    // The same recordset reads again as soon as the sort is valid.
    ASSERT_TRUE(cache.ReadAddressBook(0, 1, 2, kOwner, rows));
    EXPECT_EQ(rows.RecordCount(), 3);
}

TEST_F(CacheTest, CataloguesOfRingTonesAndDevices)
{
    const std::int32_t tones = cache.CountRingTones();
    EXPECT_GE(tones, 1);
    // The count doubles as the highest id, so ring tone ids have to run from 1 without gaps. A gap
    // would give a recordset with no row.
    for (std::int32_t id = 1; id <= tones; ++id) {
        Recordset tone;
        ASSERT_TRUE(cache.ReadRingTone(id, tone));
        ASSERT_EQ(tone.RecordCount(), 1) << id;
        EXPECT_FALSE(tone.GetText("FileName").empty());
        std::int32_t interval = 0;
        EXPECT_GT(tone.GetLong("ReplayInterval", interval), 0);
    }
    Recordset none;
    // An id past the end is a successful read without rows, so callers have to check RecordCount
    // and not just the result.
    ASSERT_TRUE(cache.ReadRingTone(tones + 1, none));
    EXPECT_EQ(none.RecordCount(), 0);

    struct Case {
        std::int32_t device;
        bool audio, video, data;
    };
    for (const Case& c : {Case{1, true, true, true}, Case{2, true, true, false}, Case{3, false, false, false}}) {
        // Each flag starts as the opposite of what is expected, so one that ReadDeviceCapabilities
        // leaves untouched fails the check.
        bool audio = !c.audio, video = !c.video, data = !c.data;
        cache.ReadDeviceCapabilities(c.device, audio, video, data);
        EXPECT_EQ(audio, c.audio) << c.device;
        EXPECT_EQ(video, c.video) << c.device;
        EXPECT_EQ(data, c.data) << c.device;
    }
    Recordset device;
    ASSERT_TRUE(cache.ReadConferencingDevice(2, device));
    std::uint8_t hardware = 0;
    device.GetBool("Hardware", hardware);
    EXPECT_EQ(hardware, 1);
}

TEST_F(CacheTest, OpenCreatesTheInstallationUserIdOnceAndRecreatesADamagedFile)
{
    ctl::Win32Registry registry(platform::registry::Root::CurrentUser);
    ctl::String id;
    ASSERT_TRUE(registry.GetValue(Cache::UserIdKey, Cache::UserIdValue, id));
    // The text form of the id has 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_NE(id, "00000000-0000-0000-0000-000000000000");
    // Opening again has to find the id in the registry and keep it; a new one would no longer
    // match data stored under the old id.
    cache.Close();
    ASSERT_TRUE(cache.Open());
    ctl::String again;
    ASSERT_TRUE(registry.GetValue(Cache::UserIdKey, Cache::UserIdValue, again));
    EXPECT_EQ(again, id);
    // The cache lets go of its connection before the file is overwritten below.
    cache.Close();

    {
        // The inner block closes the stream, so the damage is fully written before the cache opens
        // the file.
        std::ofstream damage(cache.path(), std::ios::binary | std::ios::trunc);
        // The file now lacks the header that SQLite looks for, so it is no longer recognized as a
        // database.
        damage << std::string(8192, 'x');
    }
    ASSERT_TRUE(cache.Open());
    EXPECT_GE(cache.CountRingTones(), 1);
    std::filesystem::path aside = cache.path();
    // The suffix is added to the whole file name and does not replace the extension. The damaged
    // file is kept under that name while a new one takes its place.
    aside += ".corrupt";
    EXPECT_TRUE(std::filesystem::exists(aside));
    // The recreated file must not be readable by the group; the mask leaves just that permission
    // bit to compare.
    EXPECT_EQ(std::filesystem::status(cache.path()).permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none);
}

TEST(CacheWithoutDatabase, EveryOperationFailsQuietlyAndTheUserIdIsStillMade)
{
    // A folder where the file should be: the database cannot be opened.
    std::filesystem::path file = Cache::DefaultPath().parent_path() / "blocked";
    std::filesystem::create_directories(file);
    Cache cache(file);
    // After this failure the cache object stays usable: reads and writes return false and leave
    // the recordset closed, and counts are 0, so callers need no separate check for a missing
    // database.
    EXPECT_FALSE(cache.Open());
    ctl::String id;
    EXPECT_TRUE(ctl::Win32Registry(platform::registry::Root::CurrentUser).GetValue(Cache::UserIdKey, Cache::UserIdValue, id));

    Recordset rows;
    EXPECT_FALSE(cache.OpenApplicationData(kOwner, rows));
    EXPECT_FALSE(cache.ReadAddressBook(0, 1, 1, kOwner, rows));
    EXPECT_FALSE(rows.IsOpen());
    EXPECT_FALSE(cache.WriteAddressBook(kOwner, AddressBookAnswer()));
    EXPECT_FALSE(cache.WriteOnlineStatus(0, ctl::MemoryBuffer()));
    EXPECT_FALSE(cache.MarkMessageRead(1, true));
    EXPECT_EQ(cache.CountRingTones(), 0);
    std::string body = "unchanged";
    EXPECT_FALSE(cache.ReadMessageBody(1, body));
    ctl::String name, site;
    EXPECT_FALSE(cache.ReadSignInNames(id, name, site));
}

TEST_F(CacheTest, RecordsetConvertsValuesAndMovesWithinItsRows)
{
    ASSERT_TRUE(cache.WriteAddressBook(kOwner, AddressBookAnswer()));
    Recordset rows;
    ASSERT_TRUE(cache.ReadAddressBook(0, 1, 1, kOwner, rows));
    // The marker 77 separates two cases: a NULL, an unknown column or a text that is no number
    // overwrites it with 0, while a closed recordset leaves it alone.
    std::int32_t number = 77;
    EXPECT_EQ(rows.GetLong("Country", number), 0);  // NULL
    EXPECT_EQ(rows.GetText("Country"), "");
    number = 77;
    EXPECT_EQ(rows.GetLong("NoSuchColumn", number), 0);
    EXPECT_EQ(rows.GetLong("onlinestatus", number), 1);  // names without regard to case
    EXPECT_EQ(rows.GetLong("FirstName", number), 0);     // a text that is no number
    std::uint8_t flag = 9;
    rows.GetBool("EntryType", flag);
    EXPECT_EQ(flag, 1);
    double date = 5;
    rows.GetDate("FirstName", date);
    EXPECT_EQ(date, 0.0);

    // Moving back from the first row leads to a position before it, where there is no row and
    // texts read as empty. One step forward reaches the first row again.
    rows.Move(-1);
    EXPECT_FALSE(rows.HasRow());
    EXPECT_EQ(rows.GetText("FirstName"), "");
    rows.Move(1);
    EXPECT_EQ(rows.GetText("FirstName"), "Alice");
    // The move stops right after the last row however far it was meant to go. With three rows,
    // Move(10) from position 0 ends at 3, so Move(-1) lands on the last row, Carol.
    rows.Move(10);
    EXPECT_FALSE(rows.HasRow());
    rows.Move(-1);
    EXPECT_EQ(rows.GetText("FirstName"), "Carol");

    rows.Close();
    number = 77;
    EXPECT_EQ(rows.GetLong("OnlineStatus", number), 77);  // no recordset: left as it was
    EXPECT_EQ(rows.RecordCount(), 0);
}

TEST_F(CacheTest, WritersOnWorkerThreadsAndReadersOnTheMainThreadShareTheConnection)
{
    ASSERT_TRUE(cache.WriteAddressBook(kOwner, AddressBookAnswer()));
    ctl::MemoryBuffer block;
    AppendStatus(block, kUser1, 2);
    // Four threads do 25 rounds of two writes each, 200 writes in all, while the main thread reads
    // 50 times. They share the block by reference, which works because nobody changes it after
    // this point.
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                EXPECT_TRUE(cache.WriteOnlineStatus(1, block));
                EXPECT_TRUE(cache.WriteAddressBook(kOwner, AddressBookAnswer()));
            }
        });
    for (int i = 0; i < 50; ++i) {
        Recordset rows;
        ASSERT_TRUE(cache.ReadAddressBook(0, 1, 1, kOwner, rows));
        // Each address book write removes and reinserts the three rows, so a count other than 3
        // would mean that a reader saw a replacement halfway through.
        EXPECT_EQ(rows.RecordCount(), 3);
    }
    // The threads use the cache and the block by reference and have to end before either goes
    // away.
    for (std::thread& worker : workers)
        worker.join();
}

}  // namespace

}  // namespace corvex
