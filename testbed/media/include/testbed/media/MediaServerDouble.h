#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testbed/common/SessionHost.h"
#include "testbed/media/MediaServerScenario.h"

namespace testbed {

class MediaServerSession;

// A media server on loopback that plays the server side of the control
// connection: InitialConnectRQ is read plain; InitialConnectRS carries a
// fresh RC4 key wrapped for the client's APP.PK (the codec's wire form), and
// everything after it is ciphered; SessionRS grants a session with its id, ten
// stream ports, CRYPT and five stream keys wrapped the same way. Sessions are
// grouped by the conference (CID) they joined: an invitation to view or a
// viewer joining reaches the other sessions of the conference. The sharing
// requests are answered; server events are sent on command.
//
// The process must have opened the security codec (ctl::SecurityCodec::Initialize).
class MediaServerDouble {
public:
    // One message a session received.
    struct Received {
        std::string name;  // MID
        std::string text;  // the deciphered text
        bool ciphered = false;
    };

    explicit MediaServerDouble(MediaServerScenario scenario = {});
    ~MediaServerDouble();
    MediaServerDouble(const MediaServerDouble&) = delete;
    MediaServerDouble& operator=(const MediaServerDouble&) = delete;

    // Listens on a free loopback port: directly, or with a tunnel channel above
    // 0 as that channel of a TP tunnel on the port. Throws ctl::NetworkException
    // when it cannot listen.
    void Start(std::uint16_t tunnelChannel = 0);
    // The TCP port clients connect to.
    std::uint16_t Port() const { return host_.Port(); }
    // How the double answers connections made from now on; a connection keeps
    // the scenario it was accepted with.
    MediaServerScenario Scenario();
    void SetScenario(MediaServerScenario scenario);

    std::vector<Received> Messages();
    std::size_t Count(const std::string& name);
    std::size_t Connections();
    // Connections that ended, closed by either side.
    std::size_t Closes();
    // Sessions granted for the conference (its CID text).
    std::size_t SessionsOf(const std::string& conference);
    // Waits until the condition holds (checked after every change), at most
    // the time given; true when it holds.
    bool WaitUntil(const std::function<bool(MediaServerDouble&)>& condition,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

    // One line of the control language; the reply line ("ok N", N the
    // sessions it went to). The commands, each to every granted session:
    //   invite                     GlimraInviteRQ
    //   displayconnected 0|1       DisplayConnectedRS with CON
    //   params CTRL BNDW NAME      GlimraChangeParamsRS
    //   close                      closes the connection
    std::string Command(const std::string& line);

    // Called by the sessions.
    void Record(Received message);
    void Joined(MediaServerSession* session, const std::string& conference);
    // Every other granted session of the conference.
    void ForOthers(MediaServerSession* session, const std::function<void(MediaServerSession&)>& action);

private:
    MediaServerScenario scenario_;
    SessionHost host_;
    std::vector<Received> messages_;
    // The granted sessions and the conference each joined.
    std::vector<std::pair<MediaServerSession*, std::string>> joined_;
};

}  // namespace testbed
