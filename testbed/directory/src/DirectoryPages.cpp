// The pages of the directory double and the answers they build from its world.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "ctl/Time.h"
#include "ctl/XMLDocument.h"
#include "testbed/common/Records.h"
#include "testbed/directory/DirectoryDouble.h"

namespace testbed {

namespace {

// The conversion goes through unsigned char because std::toupper is undefined for negative values,
// which bytes above 127 may be in a plain char.
std::string Upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

// The value 0 to 15, or -1 for any other character, which is how Decode tells an escape from a
// plain '%'.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A query value as a web server's form reader decodes it: %XX is the byte,
// '+' a blank, a '%' not followed by two hex digits stays as it is.
std::string Decode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. In "%4" at the end of the text the index
            // test fails and the '%' is copied as it is.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Skips the two digits; the loop's own step skips the '%'.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The parameters by their names in capitals (the server reads them without
// regard to case); a name given twice keeps its first value.
std::map<std::string, std::string> ParseQuery(std::string_view query)
{
    std::map<std::string, std::string> values;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // After the last pair the rest becomes empty, which ends the loop.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        if (pair.empty())
            continue;
        // Split first and decoded after, so an escaped '&' or '=' (%26, %3D) stays part of its
        // value. emplace leaves an existing name alone, and a name without '=' gets an empty
        // value.
        values.emplace(Upper(Decode(pair.substr(0, equals))),
                       equals == std::string_view::npos ? std::string() : Decode(pair.substr(equals + 1)));
    }
    return values;
}

// Compares without regard to case, so an ID matches however the client writes its hex letters.
bool SameText(std::string_view a, std::string_view b)
{
    return Upper(a) == Upper(b);
}

// A missing key reads as empty, so pages and comparisons need no test for incomplete records.
std::string Value(const DirectoryRecord& record, const char* key)
{
    const auto found = record.find(key);
    return found == record.end() ? std::string() : found->second;
}

// Writes COUNT and, for each record n from 1, PREFIX + KEY + "." + n.
void AddList(ctl::XMLDocument& document, const std::string& prefix, const char* countKey,
             const std::vector<const DirectoryRecord*>& records, std::initializer_list<const char*> keys)
{
    // Written for an empty list too, so the client finds a 0 there and no numbered keys.
    document.SetValue(prefix + countKey, static_cast<std::int32_t>(records.size()));
    for (std::size_t n = 0; n < records.size(); ++n)
        for (const char* key : keys)
            document.SetValue(prefix + key + "." + std::to_string(n + 1), Value(*records[n], key).c_str());
}

// The site must match exactly, and an unknown one gives an empty list, not an error. The pointers
// lead into the list passed in, so they hold only while it is unchanged; Answer keeps the lock for
// that time.
std::vector<const DirectoryRecord*> OfSite(const std::vector<DirectoryRecord>& list, const std::string& site)
{
    std::vector<const DirectoryRecord*> out;
    for (const auto& record : list)
        if (Value(record, "SITE") == site)
            out.push_back(&record);
    return out;
}

constexpr std::initializer_list<const char*> UserKeys = {"ID",  "FNAME", "LNAME", "ADDR", "CITY", "STATE",
                                                         "ZIP", "HPH",   "CPH",   "BPH",  "FAX",  "EML"};

// "m/d/y h:m:s" as an OLE date; false when it is none.
bool ParseDate(const std::string& text, double& date)
{
    ctl::SYSTEMTIME time;
    // %n stores how many characters were read and does not count among the 6 fields. Comparing it
    // with the length refuses trailing text: "1/2/2024 3:04:05x" reads 16 of 17 characters.
    int used = 0;
    if (std::sscanf(text.c_str(), "%hu/%hu/%hu %hu:%hu:%hu%n", &time.wMonth, &time.wDay, &time.wYear, &time.wHour,
                    &time.wMinute, &time.wSecond, &used) != 6 ||
        static_cast<std::size_t>(used) != text.size())
        return false;
    // Only the shape is checked above; whether the numbers make a date is left to this conversion,
    // whose result is passed on.
    return ctl::SystemTimeToVariantTime(time, date);
}

}  // namespace

// Picks the page by its path without regard to case and writes its values into an XML document.
// Anything but 200 returns early and leaves the body as the caller passed it. The lock is held
// from the choice of the page to the finished text, because the lists point into world_; the
// caller must not hold it.
void DirectoryDouble::Answer(const std::string& target, int& status, std::string& body)
{
    const std::size_t mark = target.find('?');
    const std::string page = Upper(target.substr(0, mark));
    const auto query = ParseQuery(mark == std::string::npos ? std::string_view() : std::string_view(target).substr(mark + 1));
    // Names must be given in capitals, as ParseQuery stores them. A parameter with an empty value
    // counts as present.
    const auto param = [&](const char* name, std::string& value) {
        const auto found = query.find(name);
        if (found == query.end())
            return false;
        value = found->second;
        return true;
    };

    std::lock_guard guard(lock_);
    ctl::XMLDocument document;
    status = 200;
    std::string site;
    std::string user;
    std::string date;
    // The path is tested before param fills the variable. A known page lacking a parameter fails
    // its own branch and falls through to the 400 near the end.
    if (page == "/FINDGATEKEEPER.ASP" && param("NAME", site)) {
        // An unknown site answers a document without the gatekeeper's keys.
        for (const auto& record : world_.sites) {
            // Names match without regard to case, and the first match wins when two sites share
            // one.
            if (!SameText(Value(record, "NAME"), site))
                continue;
            for (const char* key : {"GK.IP", "GK.CAPT", "GK.TUNNEL", "GK.INITIAL"})
                document.SetValue(key, Value(record, key).c_str());
            document.SetValue("SITE.ID", Value(record, "ID").c_str());
            break;
        }
    } else if (page == "/GETPUBLICADDRESSBOOK.ASP" && param("SID", site)) {
        AddList(document, "USER.", "COUNT", OfSite(world_.users, site), UserKeys);
        AddList(document, "DEP.", "COUNT", OfSite(world_.departments, site), {"ID", "CAPT", "DESC"});
        AddList(document, "LINK.", "COUNT", OfSite(world_.members, site), {"GRID", "UID"});
    } else if (page == "/GETAGENTS.ASP" && param("SID", site)) {
        // The links decide which users appear. Walking the users rather than the links lists an
        // agent of two groups once, while LINK still carries both memberships. In the default
        // world site 7 gives Bruno and Chen with two links and leaves Ada out.
        const auto links = OfSite(world_.agents, site);
        std::vector<const DirectoryRecord*> agents;
        for (const DirectoryRecord* candidate : OfSite(world_.users, site))
            if (std::any_of(links.begin(), links.end(),
                            [&](const DirectoryRecord* link) { return SameText(Value(*link, "UID"), Value(*candidate, "ID")); }))
                agents.push_back(candidate);
        AddList(document, "USER.", "COUNT", agents, UserKeys);
        AddList(document, "GR.", "COUNT", OfSite(world_.groups, site), {"ID", "CAPT", "DESC"});
        AddList(document, "LINK.", "COUNT", links, {"GRID", "UID"});
    } else if (page == "/GETINBOXMESSAGES.ASP" && param("ID", user) && param("DATE", date)) {
        // The messages received after the date asked.
        double since = 0;
        // A date that cannot be read is a bad request, not a query for everything.
        if (!ParseDate(date, since)) {
            status = 400;
            return;
        }
        // Strictly later: a message received at exactly the date asked is left out. RECV is
        // compared as a number of days, and one that is no number reads as 0.
        std::vector<const DirectoryRecord*> messages;
        for (const auto& message : world_.messages)
            if (SameText(Value(message, "TO"), user) && std::strtod(Value(message, "RECV").c_str(), nullptr) > since)
                messages.push_back(&message);
        AddList(document, "", "COUNT", messages,
                {"ID", "FROMID", "FROMNAME", "TYPE", "RECV", "SUB", "NOTE", "CDUR", "CTIME"});
    } else if (page == "/POSTMESSAGE.ASP") {
        PostedMessage posted;
        double received = 0;
        // All five parameters must be there and the date readable before anything is stored, so a
        // refused post leaves no trace.
        if (!param("ID", posted.to) || !param("FROM", posted.from) || !param("SUBJECT", posted.subject) ||
            !param("BODY", posted.body) || !param("DATE", posted.date) || !ParseDate(posted.date, received)) {
            status = 400;
            return;
        }
        // The sender is any user of the directory, listed in the book or not.
        std::string fromName;
        // The search does not stop at a hit, so with a repeated ID the last record gives the name,
        // accounts after users. An unknown sender gets an empty name and the message is stored all
        // the same.
        for (const auto* people : {&world_.users, &world_.accounts})
            for (const auto& record : *people)
                if (SameText(Value(record, "ID"), posted.from))
                    fromName = Value(record, "FNAME") + " " + Value(record, "LNAME");
        // The new ID is one above the highest present, so the first post into the default world,
        // which holds 1 to 6, becomes 7. IDs that are no numbers count as 0.
        long last = 0;
        for (const auto& message : world_.messages)
            last = std::max(last, std::strtol(Value(message, "ID").c_str(), nullptr, 10));
        char recv[32];
        // Ten decimals of a day keep the time to about 9 microseconds, so the seconds survive the
        // way through text.
        std::snprintf(recv, sizeof recv, "%.10f", received);
        world_.messages.push_back({{"TO", posted.to}, {"ID", std::to_string(last + 1)}, {"FROMID", posted.from},
                                   {"FROMNAME", fromName}, {"TYPE", "11"}, {"RECV", recv}, {"SUB", posted.subject},
                                   {"NOTE", posted.body}, {"CDUR", "0"}, {"CTIME", "0"}});
        // Moved only after the record above has copied its fields. The page then answers 200 with
        // a document without values.
        posted_.push_back(std::move(posted));
        KeepLast(posted_, recordLimit_);
        KeepLast(world_.messages, recordLimit_);
    } else if (page == "/FINDGATEKEEPER.ASP" || page == "/GETPUBLICADDRESSBOOK.ASP" || page == "/GETAGENTS.ASP" ||
               page == "/GETINBOXMESSAGES.ASP") {
        status = 400;
        return;
    } else {
        // Any other path, whatever its parameters.
        status = 404;
        return;
    }
    ctl::String text;
    document.GetText(text);
    // The pages start with a line break before the document, as script pages often do.
    body = "\r\n" + text;
}

}  // namespace testbed
