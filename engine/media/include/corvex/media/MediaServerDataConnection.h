#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "corvex/media/DataStream.h"
#include "ctl/Event.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "corvex/jobs/NetworkConnection.h"

namespace ctl {
class SecurityCodec;
}

namespace rtp {
class RTPFrame;
}

class MediaServerDataConnection;

// The media streams of a conference, one TCP connection each.
enum MediaStreamType : std::int32_t {
    eCTVoiceIn = 1,
    eCTVoiceOut = 2,
    eCTVideoIn = 3,
    eCTVideoOut = 4,
    eCTData = 5,
};

// What a stream needs of the relay that opened it: the packets of the media
// server for the conferencing application (streams 1 and 3), and the note that
// the stream has closed, which comes once, on the stream's worker, before the
// stream is deleted.
class MediaStreamOwner {
public:
    virtual ~MediaStreamOwner() = default;
    virtual void SendVoiceToClient(rtp::RTPFrame& frame) = 0;
    virtual void SendVideoToClient(rtp::RTPFrame& frame) = 0;
    // The packets of one read of the stream, in order; by default one by one.
    virtual void SendToClient(std::int32_t stream, rtp::RTPFrame* const* frames, std::size_t count);
    virtual void OnStreamClosed(std::int32_t stream, MediaServerDataConnection* connection) = 0;
};

// One media stream to the media server: its hello, then frames of a 16-bit
// little-endian length (itself included) and a payload that is enciphered with
// the stream's key when the session has keys. Streams 1 to 4 carry one RTP
// packet a frame; stream 5 carries the application-sharing byte stream, handed
// to the sharing glue. The stream deletes itself on its worker after its close.
class MediaServerDataConnection : public corvex::NetworkConnection, public cxa::DataStream {
public:
    static constexpr std::uint32_t ReadSize = 4096;
    // The relay's RTP frame: a 12-byte header and 2048 bytes.
    static constexpr std::uint32_t MaximumPacket = 2060;
    static constexpr std::uint32_t MaximumFrame = 0xFFFF;
    // The room a frame leaves for a payload piece of the data stream, with a
    // margin for ciphers that pad.
    static constexpr std::uint32_t MaximumPiece = MaximumFrame - 2 - 64;
    static constexpr std::int32_t CipherReport = 5100;
    // The most packets of streams 1 and 3 handed to the owner together.
    static constexpr std::size_t BatchSize = 16;

    // An empty key runs the stream plain. A key that does not import (for
    // stream 5 also into its send and receive ciphers) leaves the stream
    // unusable: see KeyFailed.
    MediaServerDataConnection(MediaStreamOwner* owner, const ctl::String& key, const ctl::GlobalUniqueId& conference,
                              const ctl::GlobalUniqueId& session, std::int32_t stream);
    ~MediaServerDataConnection() override;

    // The key was given and did not import; such a stream must not be opened.
    bool KeyFailed() const { return keyFailed_; }
    bool IsConnected() const { return connected_.load(); }
    std::int32_t Stream() const { return stream_; }

    // Frames, enciphers, counts and sends one payload; nothing before the
    // connect or after the close. A data-stream payload too long for one frame
    // goes in several; another stream's is dropped.
    void SendPacket(const std::uint8_t* bytes, std::uint32_t length) override { SendPacket(bytes, length, false); }
    // The same for streams 1 to 4, whose caller may know that more packets
    // follow at once (`more`): their frames are then held and written together
    // with the frame of the first packet sent without it, in one write. The
    // caller guarantees that one such packet, or SendHeld, comes once those
    // packets are done; stream 5 writes every frame at once.
    void SendPacket(const std::uint8_t* bytes, std::uint32_t length, bool more);
    // Writes the frames held; nothing when none are.
    void SendHeld();
    // One received frame, its length field included.
    void ProcessMessage(std::uint8_t* frame, std::uint32_t length);

    // Shuts the socket and queues the close path.
    void Close();

    void OnReceive() override;
    void OnConnected(std::int32_t error) override;
    void OnDisconnected() override;
    void OnStop() override;
    void OnSignal() override {}
    void OnWebRequest(std::int32_t, const ctl::String&, ctl::XMLDocument* request) override;
    void OnDeleteConnection(corvex::ShellConnection*) override {}
    void OnXmlRequest(ctl::XMLDocument* request) override;
    void OnEstablishConnection(const ctl::String&, std::uint16_t, std::uint16_t) override {}
    std::int32_t Send(const void* bytes, std::uint32_t length) override;
    std::int32_t Receive(void* buffer, std::uint32_t length) override;

    // Feeds bytes as a read would: the frames they complete are processed.
    // For the worker, and for tests and the fuzzer without a socket.
    void Reassemble(const std::uint8_t* bytes, std::uint32_t length);

private:
    // Receive for the worker that reads 4096 bytes at a time until the socket
    // is empty: `again` is set when the read filled the area and the socket
    // layer left reading to this worker (a direct stream); the worker then
    // reads again instead of waiting for the next read event.
    std::int32_t ReceiveDraining(void* buffer, std::uint32_t length, bool& again);
    ctl::SecurityCodec* SendCipher() const;
    ctl::SecurityCodec* ReceiveCipher() const;
    // A 5100 line about this stream.
    void Report(const ctl::String& text);
    // The cipher report of the operation for this stream.
    void CipherFailed(const char* operation);
    // A report of its own for a stream that cannot go on, then the close.
    void Abandon(const ctl::String& why);
    // Frames, enciphers and counts the payload at the end of the buffer;
    // false (the buffer as it was) when the cipher failed.
    bool AppendFrame(ctl::MemoryBuffer& out, const std::uint8_t* bytes, std::uint32_t length);
    // Hands the packets gathered from the frames of one read to the owner.
    void HandOver();
    void Log(std::int32_t code, const char* text = nullptr);

    std::atomic<bool> connected_ = false;
    // Set by Close on any thread: nothing more is read or processed.
    std::atomic<bool> closeRequested_ = false;
    bool closing_ = false;
    bool keyFailed_ = false;
    std::unique_ptr<ctl::SecurityCodec> streamCipher_;
    std::unique_ptr<ctl::SecurityCodec> dataSendCipher_;
    std::unique_ptr<ctl::SecurityCodec> dataReceiveCipher_;
    MediaStreamOwner* owner_;
    ctl::GlobalUniqueId conference_;
    ctl::GlobalUniqueId session_;
    std::int32_t stream_;
    ctl::MemoryBuffer reassembly_;
    // While a read's frames are processed (worker only): the RTP packets
    // gathered for the owner, each frame's block made once and reused.
    bool gathering_ = false;
    std::size_t gathered_ = 0;
    std::unique_ptr<rtp::RTPFrame[]> batch_;
    // Streams 1 to 4: the frames held for one write (SendPacket with `more`).
    // Used under the endpoint's slot lock, like every send of these streams.
    ctl::MemoryBuffer held_;
    ctl::Event sendEvent_{false, true};
    ctl::Event receiveEvent_{false, true};
};
