/*
 * Provides the data the directory pages are built from: a ready-made world, a parser for data
 * files and a way to redirect the sites' gatekeepers. Load opens a file and hands it to Parse,
 * which appends records to the list their section names. Records are tied together only by their
 * values, a link's GRID and UID to the ID of a group or department and of a user, and nothing here
 * checks that they match. There is no locking either; once a double holds the world, changes go
 * through its Update.
 */
#include "testbed/directory/DirectoryWorld.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace testbed {

namespace {

// Used by index in the users, departments, group and messages below: 0 is Ada, 1 Bruno, 2 Chen.
// Reordering them changes who belongs where.
const char* const UserIds[] = {
    "6B29FC40-CA47-1067-B31D-00DD010662DA",
    "3F2504E0-4F89-11D3-9A0C-0305E82C3301",
    "9A7E3C1D-2B4F-4E6A-8D0C-1F2E3D4C5B6A",
};
// The user the gatekeeper and queue doubles sign in by default ("alice").
const char* const AliceId = "12345678-9ABC-DEF0-1234-56789ABCDEF0";

// Fills every key the address book lists, with site and street the same for all. HPH, CPH and FAX
// are present but empty, so clients meet blank numbers too.
DirectoryRecord User(const char* id, const char* first, const char* last, const char* city, const char* mail)
{
    return {{"SITE", "7"},      {"ID", id},      {"FNAME", first}, {"LNAME", last}, {"ADDR", "1 Main Street"},
            {"CITY", city},     {"STATE", "CA"}, {"ZIP", "94000"}, {"HPH", ""},     {"CPH", ""},
            {"BPH", "555-0100"}, {"FAX", ""},    {"EML", mail}};
}

// Also drops '\r', so files with Windows line endings parse alike. Blanks inside the text stay.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    // Text of blanks only ends here, because substr with npos as its start would throw.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    // For "  a b " first is 2 and last is 4, which gives 3 characters, "a b".
    return text.substr(first, last - first + 1);
}

}  // namespace

// Site 8 has no users, departments or links, so its address book shows empty lists. The message
// times follow the clock, so two calls may give different RECV values.
DirectoryWorld DirectoryWorld::Default()
{
    DirectoryWorld world;
    world.sites = {
        {{"ID", "7"}, {"NAME", "Zarno"}, {"GK.IP", "127.0.0.1"}, {"GK.CAPT", "Zarno Gatekeeper"},
         {"GK.TUNNEL", "0"}, {"GK.INITIAL", "1719"}},
        {{"ID", "8"}, {"NAME", "My Site/East"}, {"GK.IP", "127.0.0.1"}, {"GK.CAPT", "East Gatekeeper"},
         {"GK.TUNNEL", "0"}, {"GK.INITIAL", "1719"}},
    };
    world.users = {
        User(UserIds[0], "Ada", "Lindqvist", "San Mateo", "ada@zarno.test"),
        User(UserIds[1], "Bruno", "Okafor", "Oakland", "bruno@zarno.test"),
        User(UserIds[2], "Chen", "Moreau", "San Jose", "chen@zarno.test"),
    };
    // Kept out of users, so the address book does not list her; a post from her still finds her
    // name, and her inbox works because messages are matched by TO alone.
    world.accounts = {
        {{"SITE", "7"}, {"ID", AliceId}, {"FNAME", "Alice"}, {"LNAME", "Liddell"}},
    };
    world.departments = {
        {{"SITE", "7"}, {"ID", "1"}, {"CAPT", "Sales"}, {"DESC", "Sales & Marketing"}},
        {{"SITE", "7"}, {"ID", "2"}, {"CAPT", "Support"}, {"DESC", "Customer support"}},
    };
    world.members = {
        {{"SITE", "7"}, {"GRID", "1"}, {"UID", UserIds[0]}},
        {{"SITE", "7"}, {"GRID", "1"}, {"UID", UserIds[1]}},
        {{"SITE", "7"}, {"GRID", "2"}, {"UID", UserIds[2]}},
    };
    world.groups = {
        {{"SITE", "7"}, {"ID", "10"}, {"CAPT", "Hotline"}, {"DESC", "First-level hotline"}},
    };
    world.agents = {
        {{"SITE", "7"}, {"GRID", "10"}, {"UID", UserIds[1]}},
        {{"SITE", "7"}, {"GRID", "10"}, {"UID", UserIds[2]}},
    };
    // Each user's inbox holds one of each kind the inbox shows: a message
    // (11, ITUserMessage), a missed call (5, ITMissedCallNoAnswer) and an
    // entry of the call history (8, ITIncomingInternalCall). They came within
    // the last day (UTC), so that a new user's first refresh, which asks
    // for the last two days, finds them.
    const double now = static_cast<double>(std::time(nullptr)) / 86400.0 + 25569.0;
    // Hours become a fraction of a day: ago(20) lies 20 / 24, about 0.83 days, before now. The ten
    // decimals match those of posted messages.
    const auto ago = [now](double hours) {
        char text[32];
        std::snprintf(text, sizeof text, "%.10f", now - hours / 24.0);
        return std::string(text);
    };
    const std::string message = ago(2), missed = ago(1), call = ago(20);
    const std::pair<const char*, const char*> owners[] = {{UserIds[0], "Ada"}, {AliceId, "Alice"}};
    // Counts on through both inboxes, so Ada's messages are 1 to 3 and Alice's 4 to 6, with no ID
    // used twice.
    int id = 0;
    for (const auto& entry : owners) {
        const char* const owner = entry.first;
        const std::string name = entry.second;
        const auto add = [&](const char* from, const char* fromName, const char* type, const std::string& received,
                             std::string subject, std::string note, const char* duration, const std::string& contact) {
            world.messages.push_back({{"TO", owner}, {"ID", std::to_string(++id)}, {"FROMID", from},
                                      {"FROMNAME", fromName}, {"TYPE", type}, {"RECV", received}, {"SUB", subject},
                                      {"NOTE", note}, {"CDUR", duration}, {"CTIME", contact}});
        };
        add(UserIds[1], "Bruno Okafor", "11", message, "Welcome", "Hello " + name, "0", "0");
        add(UserIds[2], "Chen Moreau", "5", missed, "Missed call", "", "0", missed);
        add(UserIds[1], "Bruno Okafor", "8", call, "Call from Bruno Okafor", "", "95", call);
    }
    return world;
}

DirectoryWorld DirectoryWorld::Parse(std::istream& in)
{
    DirectoryWorld world;
    // Pairs each section name with the list it fills, so a new kind needs only a row here. Names
    // are compared exactly, in lower case.
    const std::pair<const char*, std::vector<DirectoryRecord> DirectoryWorld::*> kinds[] = {
        {"site", &DirectoryWorld::sites},   {"user", &DirectoryWorld::users},
        {"account", &DirectoryWorld::accounts},
        {"department", &DirectoryWorld::departments}, {"member", &DirectoryWorld::members},
        {"group", &DirectoryWorld::groups}, {"agent", &DirectoryWorld::agents},
        {"message", &DirectoryWorld::messages},
    };
    // Points at the record being filled, inside one of the world's vectors. A later emplace_back
    // may move that vector's records, but each section line sets the pointer anew, so it does not
    // go stale.
    DirectoryRecord* record = nullptr;
    std::string line;
    // Skipped lines are counted too, so an error names the line as an editor shows it.
    for (int number = 1; std::getline(in, line); ++number) {
        line = Trim(line);
        // Tested after trimming, so an indented '#' also starts a comment; one behind a value
        // belongs to the value.
        if (line.empty() || line[0] == '#')
            continue;
        const auto bad = [&](const char* what) {
            return std::runtime_error("line " + std::to_string(number) + ": " + what);
        };
        if (line.front() == '[') {
            if (line.back() != ']')
                throw bad("a section name ends with ']'");
            // Blanks inside the brackets are allowed: "[ user ]" names the kind "user".
            const std::string kind = Trim(line.substr(1, line.size() - 2));
            // Cleared so that a name matching no kind is noticed below instead of adding to the
            // previous record.
            record = nullptr;
            for (const auto& [name, list] : kinds)
                if (kind == name)
                    record = &(world.*list).emplace_back();
            if (!record)
                throw bad("unknown kind of record");
            continue;
        }
        // The first '=' divides, so "SUB = a=b" gives SUB the value "a=b".
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            throw bad("expected KEY = value");
        if (!record)
            throw bad("a value before the first [kind]");
        // An empty key is refused, an empty value is not. A key repeated within a record keeps its
        // last value.
        const std::string key = Trim(line.substr(0, equals));
        if (key.empty())
            throw bad("a value without a key");
        (*record)[key] = Trim(line.substr(equals + 1));
    }
    return world;
}

// A file that cannot be opened is reported with its path, while errors from Parse name only the
// line.
DirectoryWorld DirectoryWorld::Load(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Parse(in);
}

void DirectoryWorld::SetGatekeeper(const std::string& host, unsigned port, unsigned tunnel)
{
    // Sites lacking these keys gain them, and GK.CAPT stays as it was. A call without a tunnel
    // sets it to "0", replacing any earlier one.
    for (auto& site : sites) {
        site["GK.IP"] = host;
        site["GK.INITIAL"] = std::to_string(port);
        site["GK.TUNNEL"] = std::to_string(tunnel);
    }
}

}  // namespace testbed
