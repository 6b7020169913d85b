#include "testbed/directory/DirectoryWorld.h"

#include <fstream>
#include <stdexcept>

namespace testbed {

namespace {

const char* const UserIds[] = {
    "6B29FC40-CA47-1067-B31D-00DD010662DA",
    "3F2504E0-4F89-11D3-9A0C-0305E82C3301",
    "9A7E3C1D-2B4F-4E6A-8D0C-1F2E3D4C5B6A",
};

DirectoryRecord User(const char* id, const char* first, const char* last, const char* city, const char* mail)
{
    return {{"SITE", "7"},      {"ID", id},      {"FNAME", first}, {"LNAME", last}, {"ADDR", "1 Main Street"},
            {"CITY", city},     {"STATE", "CA"}, {"ZIP", "94000"}, {"HPH", ""},     {"CPH", ""},
            {"BPH", "555-0100"}, {"FAX", ""},    {"EML", mail}};
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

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
    // Received on 7 March 2004 at 12:00 and 13:30 UTC.
    world.messages = {
        {{"TO", UserIds[0]}, {"ID", "1"}, {"FROMID", UserIds[1]}, {"FROMNAME", "Bruno Okafor"}, {"TYPE", "1"},
         {"RECV", "38053.5"}, {"SUB", "Welcome"}, {"NOTE", "Hello Ada"}, {"CDUR", "0"}, {"CTIME", "0"}},
        {{"TO", UserIds[0]}, {"ID", "2"}, {"FROMID", UserIds[2]}, {"FROMNAME", "Chen Moreau"}, {"TYPE", "2"},
         {"RECV", "38053.5625"}, {"SUB", "Missed call"}, {"NOTE", ""}, {"CDUR", "0"}, {"CTIME", "38053.5625"}},
    };
    return world;
}

DirectoryWorld DirectoryWorld::Parse(std::istream& in)
{
    DirectoryWorld world;
    const std::pair<const char*, std::vector<DirectoryRecord> DirectoryWorld::*> kinds[] = {
        {"site", &DirectoryWorld::sites},   {"user", &DirectoryWorld::users},
        {"department", &DirectoryWorld::departments}, {"member", &DirectoryWorld::members},
        {"group", &DirectoryWorld::groups}, {"agent", &DirectoryWorld::agents},
        {"message", &DirectoryWorld::messages},
    };
    DirectoryRecord* record = nullptr;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto bad = [&](const char* what) {
            return std::runtime_error("line " + std::to_string(number) + ": " + what);
        };
        if (line.front() == '[') {
            if (line.back() != ']')
                throw bad("a section name ends with ']'");
            const std::string kind = Trim(line.substr(1, line.size() - 2));
            record = nullptr;
            for (const auto& [name, list] : kinds)
                if (kind == name)
                    record = &(world.*list).emplace_back();
            if (!record)
                throw bad("unknown kind of record");
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            throw bad("expected KEY = value");
        if (!record)
            throw bad("a value before the first [kind]");
        const std::string key = Trim(line.substr(0, equals));
        if (key.empty())
            throw bad("a value without a key");
        (*record)[key] = Trim(line.substr(equals + 1));
    }
    return world;
}

DirectoryWorld DirectoryWorld::Load(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Parse(in);
}

void DirectoryWorld::SetGatekeeper(const std::string& host, unsigned port, unsigned tunnel)
{
    for (auto& site : sites) {
        site["GK.IP"] = host;
        site["GK.INITIAL"] = std::to_string(port);
        site["GK.TUNNEL"] = std::to_string(tunnel);
    }
}

}  // namespace testbed
