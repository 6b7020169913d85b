/*
 * Takes in one media stream of a client. OnReceive collects bytes in buffer_ until TakeHello can
 * match the hello to a grant of server_; from then on TakeFrames cuts out frames, deciphers,
 * records and relays them. A non-empty sessionId_ marks the hello as done. lock_ guards it and
 * send_, because frames may be sent from other threads, while buffer_ and receive_ are used by the
 * receiving handler alone.
 */
#include "MediaStreamSession.h"

#include <cstring>

#include "testbed/media/MediaServerDouble.h"

namespace testbed {

namespace {

// 2 bytes of length, 16 of session id, then at most 64 of conference id.
constexpr std::uint32_t HelloMaximum = 18 + 64;

std::uint16_t LengthAt(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

MediaStreamSession::MediaStreamSession(MediaServerDouble& server, SessionHost& host, int stream)
    : DoubleSession(host), server_(server), stream_(stream)
{
    // A garbled frame would only be a glitch in the call: the faults garble
    // the control connection's answers.
    SetGarbleable(false);
    const MediaServerScenario scenario = server.Scenario();
    if (scenario.closeStream == stream && scenario.closeStreamAfter > 0)
        framesBeforeClose_ = scenario.closeStreamAfter;
}

MediaStreamSession::~MediaStreamSession()
{
    server_.DataStreamDown(this);
    Close();
}

void MediaStreamSession::OnClose(std::int32_t error)
{
    server_.DataStreamDown(this);
    DoubleSession::OnClose(error);
}

std::string MediaStreamSession::SessionId()
{
    std::lock_guard<std::mutex> guard(lock_);
    return sessionId_;
}

void MediaStreamSession::OnReceive(std::int32_t)
{
    unsigned char area[4096];
    const std::int32_t count = Receive(area, sizeof area, &io_);
    if (count <= 0 || Closed())
        return;
    buffer_.Append(area, static_cast<std::uint32_t>(count));
    bool helloDone = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        helloDone = !sessionId_.empty();
    }
    // While the hello is incomplete TakeFrames runs as well but takes nothing: the hello's length,
    // at least 18, reads as a frame still short of bytes. Frames that arrived right behind the
    // hello are taken in the same call.
    if ((!helloDone && !TakeHello()) || !TakeFrames())
        Shutdown(2);
}

bool MediaStreamSession::TakeHello()
{
    if (buffer_.size < 2)
        return true;
    const std::uint16_t length = LengthAt(buffer_.data);
    MediaServerDouble::Hello hello;
    hello.stream = stream_;
    hello.length = length;
    if (length < 18 || length > HelloMaximum) {
        server_.RecordHello(hello);
        return false;
    }
    if (buffer_.size < length)
        return true;
    hello.cid.assign(buffer_.data + 18, buffer_.data + length);
    ctl::MemoryBuffer key;
    bool crypt = false;
    hello.known = server_.FindGrant(buffer_.data + 2, stream_, hello.sessionId, hello.conference, crypt, key);
    std::unique_ptr<ctl::SecurityCodec> send;
    if (hello.known && crypt) {
        receive_ = std::make_unique<ctl::SecurityCodec>();
        send = std::make_unique<ctl::SecurityCodec>();
        if (!receive_->ImportSessionKey(key) || !send->ImportSessionKey(key)) {
            server_.RecordHello(hello);
            return false;
        }
    }
    ctl::MemoryBuffer cid(hello.cid.data(), static_cast<std::uint32_t>(hello.cid.size()));
    // Compared before Decrypt changes cid. A block cipher's padding can make the id longer than 16
    // bytes, and RC4 keeps the length but changes the bytes; either counts as ciphered. The hello
    // is valid only if this agrees with crypt, so a plain id in a ciphered session is refused.
    hello.ciphered = cid.size != 16 || std::memcmp(cid.data, hello.conference.data(), 16) != 0;
    if (receive_ && !receive_->Decrypt(cid))
        cid.size = 0;
    hello.valid = hello.known && cid.size == 16 && std::memcmp(cid.data, hello.conference.data(), 16) == 0 &&
                  hello.ciphered == crypt;
    buffer_.Erase(0, length);
    if (hello.valid) {
        // Open for frames before anyone hears of the hello.
        std::lock_guard<std::mutex> guard(lock_);
        sessionId_ = hello.sessionId;
        send_ = std::move(send);
    }
    // Called with lock_ released: SendFrame takes it, and the mutex is not recursive.
    if (hello.valid && stream_ == 5)
        server_.DataStreamUp(hello.sessionId, this);
    server_.RecordHello(hello);
    return hello.valid;
}

bool MediaStreamSession::TakeFrames()
{
    while (buffer_.size >= 2) {
        const std::uint16_t length = LengthAt(buffer_.data);
        // The length counts its own two bytes, so 2 is an empty frame. A length of 0 would never
        // move the loop on.
        if (length < 2)
            return false;
        if (buffer_.size < length)
            return true;
        MediaServerDouble::Frame frame;
        frame.stream = stream_;
        frame.sessionId = SessionId();
        frame.wireLength = length;
        ctl::MemoryBuffer payload(buffer_.data + 2, length - 2u);
        frame.deciphered = !receive_ || receive_->Decrypt(payload);
        frame.payload.assign(payload.data, payload.data + payload.size);
        buffer_.Erase(0, length);
        server_.RecordFrame(frame);
        server_.Relay(frame);
        // Set to 3, the third frame is still recorded and relayed before the stream ends; 0 fails
        // the first test and never closes it.
        if (framesBeforeClose_ > 0 && --framesBeforeClose_ == 0)
            return false;
    }
    return true;
}

void MediaStreamSession::SendFrame(const std::vector<std::uint8_t>& payload)
{
    // lock_ spans ciphering and sending, so frames leave in the order the cipher's state expects.
    // RecordSent runs under it too and must not call this session's SessionId or SendFrame.
    std::lock_guard<std::mutex> guard(lock_);
    ctl::MemoryBuffer frame(payload.data(), static_cast<std::uint32_t>(payload.size()));
    if (send_ && !send_->Encrypt(frame))
        return;
    // A plain payload of 300 bytes gives 302, sent low byte first as 0x2E 0x01.
    const std::uint16_t total = static_cast<std::uint16_t>(frame.size + 2);
    const std::uint8_t field[2] = {static_cast<std::uint8_t>(total & 0xFF), static_cast<std::uint8_t>(total >> 8)};
    frame.Insert(field, 2, 0);
    SendBytes(frame.data, frame.size);
    server_.RecordSent(sessionId_, stream_, frame.size);
}

void MediaStreamSession::SendRaw(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    SendBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    server_.RecordSent(sessionId_, stream_, static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace testbed
