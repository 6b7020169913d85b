#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ctl/MemoryBuffer.h"
#include "ctl/SecurityCodec.h"
#include "testbed/common/DoubleSession.h"

namespace qsp {
class ZQKMessage;
}

namespace testbed {

class QueueServerDouble;
struct QueueScenario;
struct QueueUser;

// One client connection of the queue-server double. Its handlers run on the
// socket layer's thread, one at a time; sends may also come from the thread
// that scripts server events, so they are serialised.
class QueueSession : public DoubleSession {
public:
    QueueSession(QueueServerDouble& server, SessionHost& host);
    ~QueueSession() override;

    void OnReceive(std::int32_t error) override;
    // The calls the session was in end with it.
    void OnClose(std::int32_t error) override;

    // Whether the session key has been handed out.
    bool Started() const { return started_; }
    // The signed-in user of an open connection, or null.
    const QueueUser* User() const { return signedIn_ && !Closed() ? user_ : nullptr; }
    // The user asked to sign off: nothing is offered to the session any more.
    bool SignedOff() const { return signedOff_; }
    // The request id of the next message the session starts.
    std::uint32_t NextRequest() { return ++requests_; }
    // Encodes the message, ciphers it once the session has started and sends
    // it, or only its first half.
    void SendFrame(qsp::ZQKMessage& message, bool half = false);
    // Sends a header announcing the length and id, and the body bytes given,
    // ciphered like a frame.
    void SendRawFrame(std::uint32_t length, std::uint16_t id, const char* body, std::uint32_t bodyLength);

private:
    // Takes every complete frame out of the received bytes.
    void Consume();
    void Handle(qsp::ZQKMessage& message, bool ciphered);
    void OnInitSession(qsp::ZQKMessage& message);
    void OnLogin(qsp::ZQKMessage& message, bool ciphered);
    void OnRequest(qsp::ZQKMessage& message);
    // Sends the session into the conference (a new one when none is named).
    void JoinConference(std::uint16_t applicationType, std::uint16_t role, std::uint16_t type,
                        const std::string& conference = {});
    // A LeaveConference of the conference the user is in (see Current); on
    // hold (reason 6) the conference waits for the user's return.
    void Leave(std::uint16_t reason);
    // The user returns to the conference on hold: joined to it again, with
    // its roster; without one, the return is rejected.
    void ReturnToClient();
    // The conference the user is in, as the server told it: the last one it
    // was sent a join for and has neither left nor refused; else the one on
    // hold; else the last one it refused (the engine hangs up a join it could
    // not complete); else the last conference the server made.
    std::string Current();
    // Keeps track of the joins and leaves the message sends.
    void Note(const qsp::ZQKMessage& message);
    // The scenario's fault at the stage, with the answer it would have sent;
    // true when it struck (the answer is then not to be sent).
    bool Faults(int stage, qsp::ZQKMessage& answer);
    bool MakeCiphers(const ctl::MemoryBuffer& clientKey, std::uint16_t provider, ctl::MemoryBuffer& wrapped);

    QueueServerDouble& server_;
    const QueueScenario& scenario_;
    std::mutex sendLock_;
    ctl::MemoryBuffer inbox_;
    bool headerOpen_ = false;
    // Whether the frame being read came in plain.
    bool plainFrame_ = true;
    std::unique_ptr<ctl::SecurityCodec> receive_;
    std::unique_ptr<ctl::SecurityCodec> send_;
    ctl::MemoryBuffer challenge_;
    // Set after the key exchange until the next frame: a client that could
    // not take the session key signs in in plain.
    bool awaitingFirstCiphered_ = false;
    std::atomic<bool> started_ = false;
    std::atomic<bool> signedIn_ = false;
    std::atomic<bool> signedOff_ = false;
    const QueueUser* user_ = nullptr;
    std::atomic<std::uint32_t> requests_ = 0;
    // The conferences the session was sent a join for and no leave, in
    // order; whether the user refused each. Under sendLock_.
    struct Joined {
        std::string conference;
        bool refused = false;
        // What the join said of the user in it.
        std::uint16_t applicationType = 0, role = 0, type = 0;
    };
    std::vector<Joined> joined_;
    // The conference the user put on hold and has not returned to or ended.
    std::optional<Joined> held_;
};

}  // namespace testbed
