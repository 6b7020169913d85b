#pragma once

#include <cstdint>
#include <memory>

#include "corvex/servers/zqk/ZQKCipher.h"
#include "corvex/servers/zqk/ZQKMessage.h"

namespace ctl {
class SecurityCodec;
}

namespace qsp {

class ZQKConnection;
class ZQKInterface;

void OnBytesReceived(ZQKConnection& connection, const std::uint8_t* bytes, std::uint32_t count);
int Dispatch(ZQKConnection& connection, std::unique_ptr<ZQKMessage> generic);
int SendMessage(ZQKConnection& connection, ZQKMessage& message);

// The cipher and reassembly state of one queue-server connection. The channel
// that owns the socket derives from it. Frames travel in plain until the
// session keys are installed with `SetCodecs`; from then on every header and
// body in both directions is ciphered.
class ZQKConnection {
public:
    ZQKConnection() = default;
    ZQKConnection(const ZQKConnection&) = delete;
    ZQKConnection& operator=(const ZQKConnection&) = delete;
    virtual ~ZQKConnection() = default;

    // Replaces both codecs with two security codecs loaded with the session
    // key, one for each direction; either may be absent.
    void SetCodecs(std::unique_ptr<ctl::SecurityCodec> receive, std::unique_ptr<ctl::SecurityCodec> send);
    // The same with any cipher.
    void SetCodecs(std::unique_ptr<ZQKCipher> receive, std::unique_ptr<ZQKCipher> send);

    ZQKCipher* ReceiveCodec() const { return receiveCodec_.get(); }
    ZQKCipher* SendCodec() const { return sendCodec_.get(); }
    // The bytes of a frame not yet complete, or nullptr.
    const ZQKMessage* Pending() const { return pending_.get(); }

private:
    friend void OnBytesReceived(ZQKConnection&, const std::uint8_t*, std::uint32_t);
    friend int Dispatch(ZQKConnection&, std::unique_ptr<ZQKMessage>);
    friend int SendMessage(ZQKConnection&, ZQKMessage&);

    std::unique_ptr<ZQKMessage> pending_;
    std::unique_ptr<ZQKCipher> receiveCodec_;
    std::unique_ptr<ZQKCipher> sendCodec_;
};

}  // namespace qsp
