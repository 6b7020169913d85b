#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testbed {

// A further user the gatekeeper knows: it registers with the profile below
// under its own name, id and first and last name.
struct GatekeeperUser {
    std::string name;
    std::string password;
    std::string id;
    std::string firstName;
    std::string lastName;
};

// How the gatekeeper double answers: the user it knows, what it hands out, and
// the switches that make it fail in the ways a real gatekeeper can.
struct GatekeeperScenario {
    // Where in the conversation a silent or closing gatekeeper stops.
    enum class Stage {
        Never,
        InitialConnect,  // on InitialConnectRQ
        Register,        // on RegisterRQ
    };

    // The user whose password and challenge signatures are checked.
    std::string user = "alice";
    std::string password = "secret";
    std::vector<GatekeeperUser> moreUsers;
    std::int32_t siteId = 7;

    // RegisterRS: the queue server and the ticket.
    std::string queueHost = "127.0.0.1";
    std::uint16_t queuePort = 5001;
    std::uint16_t queueTunnelPort = 0;
    std::uint16_t queueTunnel = 0;
    std::string ticket = "0A0B0C0D-1111-2222-3333-444455556666";
    std::string userId = "12345678-9ABC-DEF0-1234-56789ABCDEF0";
    std::uint16_t userType = 1;
    // The profile, in the order RegisterRS carries it (USER.PWC and APP.UPAV
    // follow from the switches below).
    std::vector<std::pair<std::string, std::string>> profile = {
        {"USER.FNAME", "Alice"},    {"USER.LNAME", "Liddell"},  {"USER.ADDR", "1 Rabbit Hole"},
        {"USER.CITY", "Oxford"},    {"USER.STATE", "0"},        {"USER.ZIP", "OX1"},
        {"USER.COUNTRY", "44"},     {"USER.TZ", "0"},           {"USER.HPH", "555-0100"},
        {"USER.CPH", "555-0101"},   {"USER.BPH", "555-0102"},   {"USER.FAX", "555-0103"},
        {"USER.EML", "alice@example.org"}, {"USER.BMSG", "Busy"}, {"USER.NAMSG", "Away"},
        {"USER.NAT", "1"},
    };
    // ZONE.W1 and ZONE.W2, the directory web servers.
    std::string directory1 = "http://127.0.0.1:8080";
    std::string directory2;

    // Switches.
    bool passwordChange = false;    // USER.PWC 1
    std::string upgradeVersion;     // not empty: APP.UPAV 1 and APP.AVER
    std::string omitKey;            // a key left out of InitialConnectRS or RegisterRS
    bool rejectInitial = false;     // InitialConnectRJ in place of InitialConnectRS
    bool reject = false;            // RegisterRJ in place of RegisterRS
    std::string rejectVersion = "1.0.0050.0";  // APP.AVER of RegisterRJ
    Stage silentAt = Stage::Never;  // answers nothing from there on
    Stage closeAt = Stage::Never;   // closes the connection there
    bool closeAfterAnswer = false;  // closes right after RegisterRS or RegisterRJ
    // Bytes sent as they stand before InitialConnectRS: messages the client
    // has no use for, or ones it cannot read.
    std::string preface;
};

}  // namespace testbed
