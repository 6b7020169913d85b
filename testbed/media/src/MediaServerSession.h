#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ctl/MemoryBuffer.h"
#include "ctl/SecurityCodec.h"
#include "corvex/servers/jx/Message.h"
#include "corvex/servers/jx/ProtocolEntity.h"
#include "testbed/common/DoubleSession.h"
#include "testbed/media/MediaServerScenario.h"

namespace testbed {

class MediaServerDouble;

// One client connection of the media-server double. Its handlers run on the
// socket layer's thread, one at a time; sends may also come from the thread
// that scripts server events, or from another session's handler, so they are
// serialised.
class MediaServerSession : public DoubleSession, public protocol::ProtocolEntity {
public:
    MediaServerSession(MediaServerDouble& server, SessionHost& host, MediaServerScenario scenario);
    ~MediaServerSession() override;

    void OnReceive(std::int32_t error) override;
    void OnMessage(std::unique_ptr<protocol::Message> message) override;
    // A session whose peer left leaves its conference; a sharing it gave ends
    // for the others.
    void OnClose(std::int32_t error) override;

    // The granted session's id, empty before the grant; read on the socket
    // layer's thread or once it runs no handler of the session.
    const std::string& SessionId() const { return sessionId_; }

    // Seals the message with the session's cipher (none before the key
    // exchange) and sends it; with `garble` the body's bytes are flipped after
    // sealing, so it deciphers to nothing a JX message can be.
    void SendReply(std::unique_ptr<protocol::Message> reply, bool garble = false);

private:
    void OnInitialConnect(protocol::Message& request);
    void OnSession(protocol::Message& request);
    void OnSharing(const std::string& name, protocol::Message& request);
    // The others in the conference hear the sharing end as a stop answer of
    // their own, which ends their viewers.
    void TellSharingStopped();
    // The stage's silent or closing switch; true when the message is not to be
    // answered.
    bool Stops(int stage);
    // A fresh RC4 key wrapped for the client's key (with `foreign`, for a key
    // that differs from it in the modulus); both codecs hold the key for the
    // double's own use.
    bool MakeKey(bool foreign, ctl::MemoryBuffer& wrapped, std::unique_ptr<ctl::SecurityCodec>& first,
                 std::unique_ptr<ctl::SecurityCodec>& second, ctl::MemoryBuffer* ownWire = nullptr,
                 std::uint32_t algorithm = ctl::CALG_RC4);

    MediaServerDouble& server_;
    const MediaServerScenario scenario_;
    std::mutex sendLock_;
    ctl::MemoryBuffer clientKey_;
    std::uint16_t provider_ = 1;
    std::string conference_;
    std::string sessionId_;
};

}  // namespace testbed
