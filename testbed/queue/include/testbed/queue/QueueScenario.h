#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testbed {

// A user the queue-server double knows, and what its sign-in confirmation says.
struct QueueUser {
    std::string name = "alice";
    std::string password = "secret";
    std::string id = "12345678-9ABC-DEF0-1234-56789ABCDEF0";
    // The names a conference roster gives the user.
    std::string firstName = "Alice";
    std::string lastName = "Liddell";
    bool contactCenter = true;
    bool communicationCenter = true;
    bool acceptsContactCenterCalls = true;
    std::string groupName = "Support";
    std::string groupDescription = "First line";
    // The Departments document of the confirmation.
    std::string departments =
        "<?xml version=\"1.0\" ?><VMXML><DEP.COUNT>2</DEP.COUNT><1.DEP.CAPT>Sales</1.DEP.CAPT>"
        "<1.DEP.DESC>Sells</1.DEP.DESC><2.DEP.CAPT>Help</2.DEP.CAPT><2.DEP.DESC>Helps</2.DEP.DESC></VMXML>";
    // Whether the confirmation asks for a new password.
    bool askPasswordChange = false;
};

// How the queue-server double answers, and where it fails on purpose.
struct QueueScenario {
    // Where a scripted fault strikes: in place of the answer to
    // InitSessionRequest or to AgentLoginRequest.
    enum class Stage { Never, InitSession, Login };
    enum class Fault {
        None,
        Silence,         // answers nothing
        Close,           // closes the connection
        CloseMidFrame,   // sends the first half of its answer, then closes
        Garbage,         // a frame of an id no message has
        OversizedFrame,  // a header announcing a frame past the codec's limit
    };

    std::vector<QueueUser> users{QueueUser{}};
    // The contact-centre name and the ticket a sign-in must carry; empty
    // accepts any.
    std::string site = "Wonderland";
    std::string ticket = "0A0B0C0D-1111-2222-3333-444455556666";
    // Whether the frames after the session key are ciphered; a client-role
    // connection, which takes no key, needs a server that goes on in plain.
    bool cipherAfterSessionStart = true;

    Stage faultAt = Stage::Never;
    Fault fault = Fault::None;
    // Not negative: every sign-in is rejected with this reason, whatever it
    // proves.
    int loginRejectReason = -1;
    // Not 0: ChangeStatusRejected with this reason in place of the
    // confirmation.
    std::uint16_t statusRejectReason = 0;
    bool userDataAccepted = true;
    // Not 0: CallAgentRejected with this reason and text in place of the
    // conference.
    std::uint16_t callRejectReason = 0;
    std::string callRejectMessage = "Busy right now";
    // Where a JoinConference sends the media side: the media server's host
    // and control port, the tunnel channel (TunnelPort) and the port of the
    // tunnel that carries it.
    std::string mediaHost = "127.0.0.1";
    std::uint16_t mediaPort = 0;
    std::uint16_t mediaTunnel = 0;
    std::uint16_t mediaTunnelPort = 0;
    // A call to another signed-in user is offered to that user
    // (NewCallNotification) and, once accepted, joined by both; a call to
    // anyone else is answered as below.
    // Whether a called user answers at once: the conference of a call is
    // followed by its roster (as the "roster" command sends it).
    bool answerCalls = false;
};

}  // namespace testbed
