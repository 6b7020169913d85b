#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "corvex/servers/jx/JXChannel.h"

namespace ctl {
class XMLDocument;
}

class ZarnoControlCenter;

// The registration connection to the gatekeeper: InitialConnectRQ goes out
// plain with the user's exchange key; InitialConnectRS brings the session key
// and a challenge; RegisterRQ, ciphered from then on, carries the credentials
// and two signatures; RegisterRS (the queue server, the ticket, the profile) or
// RegisterRJ (the client is too old) ends it. Every registration ends in
// exactly one notification of the centre, also when the gatekeeper closes the
// connection or stays silent past the registration time-out.
class ZarnoControlChannel : public JXChannel {
public:
    static constexpr std::uint32_t ReceiveBufferSize = 4096;
    static constexpr std::int32_t DefaultRegistrationTimeoutMs = 30000;

    explicit ZarnoControlChannel(ZarnoControlCenter* owner);
    ~ZarnoControlChannel() override;

    // How long a registration may take from the start of the connect to the
    // gatekeeper's answer; for every channel made afterwards.
    static void SetRegistrationTimeout(std::int32_t milliseconds);

    void OnReceive() override;
    void OnConnected(std::int32_t error) override;
    void OnDisconnected() override;
    void OnStop() override;
    void OnSignal() override {}
    void OnWebRequest(std::int32_t, const ctl::String&, ctl::XMLDocument* request) override;
    void OnDeleteConnection(corvex::ShellConnection*) override {}
    void OnXmlRequest(ctl::XMLDocument* request) override;
    // Makes the socket (queued by the centre, so it runs on this worker):
    // host:port, or that tunnel channel of the tunnel on host:port.
    void OnEstablishConnection(const ctl::String& host, std::uint16_t port, std::uint16_t tunnel) override;
    void OnIdle() override;
    std::int32_t GetIdleTimeout() override;

    void InitialConnectRS(protocol::Message* message) override;
    void InitialConnectRJ(protocol::Message* message) override;
    void RegisterRS(protocol::Message* message) override;
    void RegisterRJ(protocol::Message* message) override;
    void SessionRS(protocol::Message*) override {}
    void SessionRJ(protocol::Message*) override {}
    void GlimraStartRS(protocol::Message*) override {}
    void GlimraStopRS(protocol::Message*) override {}
    void GlimraInviteRQ(protocol::Message*) override {}
    void DisplayConnectedRS(protocol::Message*) override {}
    void GlimraChangeParamsRS(protocol::Message*) override {}

private:
    // Ends the registration with the state, once; the connection then closes.
    void Finish(std::int32_t state);
    // Builds and sends InitialConnectRQ; false when the exchange key cannot be
    // exported.
    bool SendInitialConnect();
    // Makes the session ciphers and RegisterRQ's credentials; false when any
    // step fails (the ciphers are then taken off again).
    bool FillRegisterRequest(protocol::Message& request, protocol::Message& answer, ctl::XMLDocument& properties);
    void ReadRegistration(protocol::Message& answer, ctl::XMLDocument& properties);
    // Sends, reporting a cipher failure and closing instead of throwing.
    void SendMessage(std::unique_ptr<protocol::Message> message);

    ZarnoControlCenter* owner_;
    unsigned char buffer_[ReceiveBufferSize];
    bool finished_ = false;
    bool closing_ = false;
    std::chrono::steady_clock::time_point deadline_{};
    bool deadlineArmed_ = false;

    static std::atomic<std::int32_t> registrationTimeoutMs_;
};
