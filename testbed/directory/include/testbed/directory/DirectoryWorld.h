#pragma once

#include <istream>
#include <map>
#include <string>
#include <vector>

namespace testbed {

// One entry of the directory: its values by key.
using DirectoryRecord = std::map<std::string, std::string>;

// What the directory double knows: sites with their gatekeepers, users,
// departments and contact-centre groups with their members, and the messages
// waiting in the users' inboxes. The keys of each kind are the names its pages
// answer with (a user's FNAME becomes USER.FNAME.n); SITE and TO only select.
struct DirectoryWorld {
    std::vector<DirectoryRecord> sites;        // ID, NAME, GK.IP, GK.CAPT, GK.TUNNEL, GK.INITIAL
    std::vector<DirectoryRecord> users;        // SITE, ID, FNAME, LNAME, ADDR, CITY, STATE, ZIP, HPH, CPH, BPH, FAX, EML
    // Users of a site whom the address book leaves out (the user the doubles
    // sign in by default, whose book lists the colleagues): they post
    // messages under their names all the same. SITE, ID, FNAME, LNAME.
    std::vector<DirectoryRecord> accounts;
    std::vector<DirectoryRecord> departments;  // SITE, ID, CAPT, DESC
    std::vector<DirectoryRecord> members;      // a user in a department: SITE, GRID, UID
    std::vector<DirectoryRecord> groups;       // SITE, ID, CAPT, DESC
    std::vector<DirectoryRecord> agents;       // a user in a contact-centre group: SITE, GRID, UID
    std::vector<DirectoryRecord> messages;     // TO, ID, FROMID, FROMNAME, TYPE, RECV, SUB, NOTE, CDUR, CTIME

    // A small world: the sites "Zarno" (7) and "My Site/East" (8), three users
    // of site 7 in two departments and one group, the account of the user
    // "alice" of site 7, and two messages for the first user. Every
    // gatekeeper is 127.0.0.1:1719 without a tunnel.
    static DirectoryWorld Default();

    // The data file: a line "[kind]" (site, user, account, department,
    // member, group, agent, message) starts a record, "KEY = value" lines fill it, blank lines
    // and lines starting with '#' are skipped. Throws std::runtime_error naming
    // the line of anything else.
    static DirectoryWorld Parse(std::istream& in);
    static DirectoryWorld Load(const std::string& path);

    // Points every site at this gatekeeper.
    void SetGatekeeper(const std::string& host, unsigned port, unsigned tunnel = 0);
};

}  // namespace testbed
