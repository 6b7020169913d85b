#pragma once

#include <memory>

#include "ctl/MemoryBuffer.h"
#include "corvex/servers/jx/Message.h"
#include "corvex/servers/jx/ProtocolEntity.h"
#include "testbed/common/DoubleSession.h"

namespace testbed {

class GatekeeperDouble;
struct GatekeeperScenario;

// One client connection of the gatekeeper double. Its handlers run on the
// socket layer's thread, one at a time.
class GatekeeperSession : public DoubleSession, public protocol::ProtocolEntity {
public:
    GatekeeperSession(GatekeeperDouble& server, SessionHost& host);
    ~GatekeeperSession() override;

    void OnReceive(std::int32_t error) override;
    void OnMessage(std::unique_ptr<protocol::Message> message) override;

private:
    void OnInitialConnect(protocol::Message& request);
    void OnRegister(protocol::Message& request);
    void SendReply(std::unique_ptr<protocol::Message> reply);
    // The stage's silent or closing switch; true when the message is not to be
    // answered.
    bool Stops(int stage);
    bool MakeCiphers(const ctl::MemoryBuffer& clientKey, std::uint16_t provider, ctl::MemoryBuffer& wrapped);

    GatekeeperDouble& server_;
    const GatekeeperScenario& scenario_;
    ctl::MemoryBuffer challenge_;
    // Set after the key exchange until the first message after it arrives: a
    // client that could not make its credentials sends that one plain.
    bool awaitingFirstCiphered_ = false;
};

}  // namespace testbed
