#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "ctl/CriticalSection.h"
#include "ctl/GlobalUniqueId.h"
#include "corvex/servers/jx/JXChannel.h"

class MediaControl;

// The tie between a control connection and the media control that made it.
// The connection calls its owner only under the link's lock; the control
// clears the owner under that lock, and the connection marks itself closed
// under it before its worker may delete it. So the control can reach a
// connection that is not marked closed while it holds the lock, and the
// connection never reaches a control that let go of it.
struct ControlLink {
    ctl::CriticalSection lock;
    MediaControl* owner = nullptr;
    bool closed = false;
};

// The JX control connection to the media server of one conference: the key
// exchange (InitialConnectRQ plain with the engine's exchange key,
// InitialConnectRS with the session key, everything ciphered after it), the
// session (SessionRQ, SessionRS with the streams' ports and keys, handed to the
// media exchange) and the sharing requests and answers. A join that has not
// been granted when the connection ends, for whatever reason, is reported
// failed; a server silent for longer than the answer time-out before granting
// the session ends the connection, and so does a granted session whose media
// (the call to the conferencing application and the streams) are not up within
// the answer time-out after the grant. The connection deletes itself with its
// worker.
class MediaServerControlConnection : public JXChannel {
public:
    static constexpr std::uint32_t ReceiveBufferSize = 4096;
    static constexpr std::int32_t DefaultAnswerTimeoutMs = 30000;

    explicit MediaServerControlConnection(std::shared_ptr<ControlLink> link);
    ~MediaServerControlConnection() override;

    // How long the connect, the key exchange and the session may take
    // together, and again the media after the grant; for every connection
    // that connects afterwards.
    static void SetAnswerTimeout(std::int32_t milliseconds);

    bool IsMediaServerControl() const override { return true; }

    void OnReceive() override;
    void OnConnected(std::int32_t error) override;
    // The close path, after the socket closed or after Disconnect.
    void OnDisconnected() override;
    void OnStop() override {}
    void OnSignal() override {}
    void OnWebRequest(std::int32_t, const ctl::String&, ctl::XMLDocument* request) override;
    void OnDeleteConnection(corvex::ShellConnection*) override {}
    // A sharing request of the shell (RID 100, 102, 105, 106, 107); takes it.
    void OnXmlRequest(ctl::XMLDocument* request) override;
    // Makes the socket on this worker: host:port, or that tunnel channel of the
    // tunnel on host:port.
    void OnEstablishConnection(const ctl::String& host, std::uint16_t port, std::uint16_t tunnel) override;
    void OnIdle() override;
    std::int32_t GetIdleTimeout() override;

    void InitialConnectRS(protocol::Message* message) override;
    void InitialConnectRJ(protocol::Message* message) override;
    void RegisterRS(protocol::Message*) override {}
    void RegisterRJ(protocol::Message*) override {}
    void SessionRS(protocol::Message* message) override;
    void SessionRJ(protocol::Message* message) override;
    void GlimraStartRS(protocol::Message* message) override;
    void GlimraStopRS(protocol::Message* message) override;
    void GlimraInviteRQ(protocol::Message* message) override;
    void DisplayConnectedRS(protocol::Message* message) override;
    void GlimraChangeParamsRS(protocol::Message* message) override;

    // Shuts the socket and queues the close path.
    void Disconnect();

private:
    // Runs the action with the owner under the link's lock; nothing without one.
    template <typename Action>
    void WithOwner(Action action);
    // Sends; a message that cannot be enciphered is reported and dropped.
    void SendMessage(std::unique_ptr<protocol::Message> message);
    void SendInitialConnect();
    // The join has failed: reported once, logged, and the connection ends.
    void Fail(std::int32_t logCode, const ctl::String& text);
    // Whether the deadline still runs: until the session is granted, then
    // until the owner's join has its outcome.
    bool AwaitingOutcome();

    std::shared_ptr<ControlLink> link_;
    unsigned char buffer_[ReceiveBufferSize];
    ctl::GlobalUniqueId conference_{};
    bool closing_ = false;
    bool sessionGranted_ = false;
    bool statisticsAdded_ = false;
    std::chrono::steady_clock::time_point deadline_{};
    bool deadlineArmed_ = false;

    static std::atomic<std::int32_t> answerTimeoutMs_;
};
