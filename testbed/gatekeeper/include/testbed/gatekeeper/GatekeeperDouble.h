#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testbed/common/FaultSwitch.h"
#include "testbed/common/Patience.h"
#include "testbed/common/SessionHost.h"
#include "testbed/gatekeeper/GatekeeperScenario.h"

namespace testbed {

// A gatekeeper on loopback that plays the server side of the registration: it
// wraps a fresh RC4 session key for the client's exchange key, enciphers a
// random challenge, checks the password and challenge signatures against its
// one user, and answers RegisterRS or RegisterRJ as its scenario says.
//
// The process must have opened the security codec (ctl::SecurityCodec::Initialize).
class GatekeeperDouble {
public:
    // What a session received, one entry per message.
    struct Received {
        std::string name;      // MID
        std::string raw;       // the bytes as they came (a ciphered one with its header deciphered)
        std::string text;      // the deciphered text
        bool ciphered = false;
    };
    // The outcome of the checks on a RegisterRQ.
    struct Check {
        bool complete = false;  // every key was there
        bool user = false;
        bool site = false;
        bool password = false;
        bool challenge = false;
    };

    explicit GatekeeperDouble(GatekeeperScenario scenario = {});
    ~GatekeeperDouble();
    GatekeeperDouble(const GatekeeperDouble&) = delete;
    GatekeeperDouble& operator=(const GatekeeperDouble&) = delete;

    // Listens on a free loopback port: directly, or with a tunnel channel above
    // 0 as that channel of a TP tunnel on the port. Throws ctl::NetworkException
    // when it cannot listen.
    void Start(std::uint16_t tunnelChannel = 0);
    // The TCP port clients connect to.
    std::uint16_t Port() const { return host_.Port(); }
    const GatekeeperScenario& Scenario() const { return scenario_; }

    std::vector<Received> Messages();
    std::vector<Check> Checks();
    std::size_t Connections();
    // How many client connections have ended, closed by either side.
    std::size_t Closes();
    // Sessions not yet released (an ended one is, soon after it ends).
    std::size_t SessionsHeld();
    // Waits until the condition holds (checked after every change), at most
    // the time given; true when it holds.
    bool WaitUntil(const std::function<bool(GatekeeperDouble&)>& condition,
                   std::chrono::milliseconds limit = Patience);

    // One line of the control language, the fault commands of FaultSwitch
    // (drop, stall N, garble, refuse: a refusal is the next registration's
    // RegisterRJ); the reply line.
    std::string Command(const std::string& line);
    FaultSwitch& Faults() { return faults_; }

    // At most about twice that many messages and checks are kept (0: all).
    void SetRecordLimit(std::size_t limit);

    // Called by the sessions.
    void Record(Received message);
    void Record(const Check& check);

private:
    GatekeeperScenario scenario_;
    SessionHost host_;
    FaultSwitch faults_;
    std::vector<Received> messages_;
    std::vector<Check> checks_;
    std::size_t recordLimit_ = 0;
};

}  // namespace testbed
