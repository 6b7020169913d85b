#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ctl/MemoryBuffer.h"
#include "ctl/SecurityCodec.h"
#include "testbed/common/DoubleSession.h"

namespace testbed {

class MediaServerDouble;

// One media stream a client opened to the double: it reads the hello (the
// session id plain, the conference id enciphered with the stream's key when
// the session has keys), then frames of a 16-bit length and a payload, which
// it deciphers and records, and relays when the double is told to. Frames go
// out on command. Handlers run on the socket layer's thread; sends are
// serialised.
class MediaStreamSession : public DoubleSession {
public:
    MediaStreamSession(MediaServerDouble& server, SessionHost& host, int stream);
    ~MediaStreamSession() override;

    void OnReceive(std::int32_t error) override;
    // A data stream that ends is one the double relays to no more.
    void OnClose(std::int32_t error) override;

    int Stream() const { return stream_; }
    bool IsOpen() const { return !Closed(); }
    // The session id of the hello, empty before it.
    std::string SessionId();
    // Enciphers the payload when the session has keys, frames and sends it.
    void SendFrame(const std::vector<std::uint8_t>& payload);
    // Sends the bytes as they are.
    void SendRaw(const std::vector<std::uint8_t>& bytes);

private:
    // Takes what the buffer holds; false once the stream cannot go on.
    bool TakeHello();
    bool TakeFrames();

    MediaServerDouble& server_;
    const int stream_;
    std::mutex lock_;
    ctl::MemoryBuffer buffer_;
    std::string sessionId_;
    std::unique_ptr<ctl::SecurityCodec> receive_;
    std::unique_ptr<ctl::SecurityCodec> send_;
    // Frames until the double closes the stream on purpose; 0: never.
    std::uint32_t framesBeforeClose_ = 0;
};

}  // namespace testbed
