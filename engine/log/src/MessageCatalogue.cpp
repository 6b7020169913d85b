/*
 * Turns a numeric code into its fixed English text, for request results and log lines alike. The
 * texts sit in one constant table ordered by code, the compiler checks that order, and the lookup
 * finds a code by binary search, falling back to a fixed word when there is no match. Nothing here
 * changes at run time, so lookups need no lock and no setup call. The LogInfo constructor that
 * takes a plain character pointer comes here when that pointer is null. An entry does not cause a
 * code to be logged: IsLogEnabled decides that from its own ranges, so 5001 has a text here but
 * lies in none of them.
 */
#include "corvex/log/MessageCatalogue.h"

#include <algorithm>
#include <iterator>

namespace corvex {

namespace {

// One row of the table. It stays a plain aggregate of constants so that the whole array can be
// built, and its order checked, at compile time.
struct Entry {
    // Signed, because the table also holds a negative code; compared as signed numbers, -111111
    // comes before 1 and so has to stand first.
    std::int32_t code;
    // Points to a string literal, which lives as long as the program, so callers may keep the
    // pointer and must not free it. It must not be null, as the lookup hands it out unchecked.
    // Where the text is a printf format, its placeholders are a contract with the code that fills
    // them: 6036 needs a string and then three ints, in that order. LogInfo stores the text as it
    // is and fills nothing in.
    const char* text;
};

// Sorted by code. Texts with placeholders are filled by their users.
constexpr Entry kCatalogue[] = {
    {-111111, "FALSE MESSAGE"},

    // Results of requests.
    {1, "Unknown error."},
    {2, "You are already logged in."},
    {3, "Internal API error. Please report to Velmora on https://www.velmora.com/support"},
    {4, "Can not access Internet. Check your Internet connection and try again."},
    {5, "Can not find site."},
    {6, "Authentication failed."},
    {7, "Verification failed."},
    {8, "Request can not be processed if not logged in."},
    {9, "You are defined as Contact Center agent but not assigned to any group. Please contact your administrator "
        "to fix the problem."},
    {10, "You have old Orvane version. Please download and update your software version."},
    {11, "Invalid request. Corvex API call error. Please check message format and current status."},
    {12, "Access denied. Corvex API call error."},
    {13, "Change status rejected. %d"},
    {14, "You already have active conference."},
    {17, "Start application sharing failed. Somebody already started application sharing."},
    {18, "You did not participate in application sharing when request has been made."},
    // A refresh whose answer the local cache could not take (a full disk).
    {19, "The local cache could not be updated. The earlier data is kept."},

    // Results of calls and conferences.
    {100, "Selected user is not valid."},
    {101, "Selected department is not valid."},
    {102, "There is no available users in department."},
    {103, "User is busy."},
    {104, "User did not answer the call."},
    {105, "User is not in the office."},
    {106, "You are calling afterhours."},
    {107, "You can not make a call when unavailable. Please change your status to available and then make a call."},
    {108, "There is no available resource for hosting a conference. Please contact your supervisor or service "
          "provider."},
    {109, "You are not connected to Zarno Media Server."},

    // Log codes and log formats.
    {5001, "Right now, can not be away in contact center."},
    {5025, "Message number: %d, System message number: %d, System message: %s"},
    {5100, "Debug Data: %s"},
    {5101, "Help file path: %s"},
    {5500, "Incoming ZQK Message."},
    {5600, "Outgoing ZQK Message."},

    // Connection events.
    {6000, "Connection with Gatekeeper established."},
    {6001, "Connection with Gatekeeper failed. Error Code: %d."},
    {6002, "Connection with Gatekeeper closed."},
    {6003, "Connection with Queue Server established."},
    {6004, "Connection with Queue Server failed. Error Code: %d."},
    {6005, "Connection with Queue Server closed."},
    {6006, "Incoming voice connection with client application established."},
    {6007, "Incoming voice connection with client application closed."},
    {6008, "Outgoing voice connection with client application established."},
    {6009, "Outgoing voice connection with client application closed."},
    {6010, "Incoming video connection with client application established."},
    {6011, "Incoming video connection with client application closed."},
    {6012, "Outgoing video connection with client application established."},
    {6013, "Outgoing video connection with client application closed."},
    {6014, "T120 application sharing connection with client application established."},
    {6015, "T120 application sharing connection with client application closed."},
    {6016, "Control Channel with Media Server established."},
    {6017, "Control Channel with Media Server failed. Error Code: %d."},
    {6018, "Control Channel with Media Server closed."},
    {6019, "Incoming voice connection with Media Server established."},
    {6020, "Incoming voice connection with Media Server failed. Error Code: %d."},
    {6021, "Incoming voice connection with Media Server closed."},
    {6022, "Outgoing voice connection with Media Server established."},
    {6023, "Outgoing voice connection with Media Server failed. Error Code: %d."},
    {6024, "Outgoing voice connection with Media Server closed."},
    {6025, "Incoming video connection with Media Server established."},
    {6026, "Incoming video connection with Media Server failed. Error Code: %d."},
    {6027, "Incoming video connection with Media Server closed."},
    {6028, "Outgoing video connection with Media Server established."},
    {6029, "Outgoing video connection with Media Server failed. Error Code: %d."},
    {6030, "Outgoing video connection with Media Server closed."},
    {6031, "Data connection with Media Server established."},
    {6032, "Data connection with Media Server failed. Error Code: %d."},
    {6033, "Data connection with Media Server closed."},
    {6034, "Gatekeeper Data. IP Address: %s, Port: %d, Tunnel: %d."},
    {6035, "Web Server Data. URL: %s."},
    {6036, "Queue Server Data. IP Address: %s, Port: %d, Tunnel Port: %d, Tunnel: %d."},
    {6037, "Media Server Data. IP Address: %s, Port: %d, Tunnel Port: %d, Tunnel: %d."},
    {6038, "Network disconnect event raised."},
    {6039, "NetworkConnection::Disconnect() called."},

    // Object creation and deletion.
    {6200, "MediaServerControlChannel object created."},
    {6201, "MediaServerControlChannel object deleted."},
    {6202, "ZarnoControlChannel object created."},
    {6203, "ZarnoControlChannel object deleted."},
    {6204, "Agent object created."},
    {6205, "Agent object deleted."},
    {6206, "IncomingVoiceChannel object created."},
    {6207, "IncomingVoiceChannel object deleted."},
    {6208, "OutgoingVoiceChannel object created."},
    {6209, "OutgoingVoiceChannel object deleted."},
    {6210, "IncomingVideoChannel object created."},
    {6211, "IncomingVideoChannel object deleted."},
    {6212, "OutgoingVideoChannel object created."},
    {6213, "OutgoingVideoChannel object deleted."},
    {6214, "DataChannel object created."},
    {6215, "DataChannel object deleted."},
    {6216, "CaptureDevice object created."},
    {6217, "CaptureDevice object deleted."},
    {6218, "DisplayDevice object created."},
    {6219, "DisplayDevice object deleted."},
};

// A row added out of order stops the build here; without this check the search could miss codes
// that are present. Equal neighbours still pass, since neither is less than the other, and the
// lookup would then return the earlier of the two.
static_assert(std::is_sorted(std::begin(kCatalogue), std::end(kCatalogue),
                             [](const Entry& a, const Entry& b) { return a.code < b.code; }),
              "the catalogue is searched by halving");

}  // namespace

// The result is a pointer into constant data, so nothing is copied or allocated and any thread may
// call this at any time.
const char* name_of(std::int32_t code)
{
    // Finds the first row whose code is not less than the one asked for, which is either the match
    // or the place where it would stand. The comparison must order rows the same way as the
    // compile-time check above.
    auto it = std::lower_bound(std::begin(kCatalogue), std::end(kCatalogue), code,
                               [](const Entry& e, std::int32_t c) { return e.code < c; });
    // The end test comes first because a code above the last row, such as 7000, yields the end
    // position, which must not be read. The equality test rejects gaps: 15 lands on the row for
    // 17, and 5700 on the row for 6000, so both give "DEFAULT".
    return it != std::end(kCatalogue) && it->code == code ? it->text : "DEFAULT";
}

}  // namespace corvex
