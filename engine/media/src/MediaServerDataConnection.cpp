#include "corvex/media/MediaServerDataConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "ctl/ReportCenter.h"
#include "ctl/SecurityCodec.h"
#include "ctl/Socket.h"
#include "ctl/XMLDocument.h"
#include "h323/RTPFrame.h"
#include "corvex/jobs/Job.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/log/MessageCatalogue.h"
#include "corvex/media/ApplicationSharing.h"
#include "corvex/media/StatisticCollector.h"

namespace {

// The log codes of a stream, by stream number.
struct StreamCodes {
    std::int32_t created, deleted, established, failed, closed;
};

const StreamCodes& CodesOf(std::int32_t stream)
{
    static const StreamCodes codes[] = {
        {6206, 6207, 6019, 6020, 6021},  // voice in
        {6208, 6209, 6022, 6023, 6024},  // voice out
        {6210, 6211, 6025, 6026, 6027},  // video in
        {6212, 6213, 6028, 6029, 6030},  // video out
        {6214, 6215, 6031, 6032, 6033},  // data
    };
    return codes[(stream >= 1 && stream <= 5) ? stream - 1 : 4];
}

std::uint16_t LengthOf(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

void MediaStreamOwner::SendToClient(std::int32_t stream, rtp::RTPFrame* const* frames, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (stream == eCTVoiceIn)
            SendVoiceToClient(*frames[i]);
        else
            SendVideoToClient(*frames[i]);
    }
}

MediaServerDataConnection::MediaServerDataConnection(MediaStreamOwner* owner, const ctl::String& key,
                                                     const ctl::GlobalUniqueId& conference,
                                                     const ctl::GlobalUniqueId& session, std::int32_t stream)
    : owner_(owner), conference_(conference), session_(session), stream_(stream)
{
    if (!key.empty()) {
        ctl::XMLDocument scratch;
        scratch.SetValue("SK", key);
        auto imported = [&] {
            auto cipher = std::make_unique<ctl::SecurityCodec>();
            return cipher->ImportSessionKey(scratch) ? std::move(cipher) : nullptr;
        };
        streamCipher_ = imported();
        if (streamCipher_ && stream_ == eCTData) {
            dataSendCipher_ = imported();
            dataReceiveCipher_ = imported();
        }
        // A session with keys that runs a stream plain would carry the
        // conference in the clear: such a stream is not opened at all.
        keyFailed_ = !streamCipher_ || (stream_ == eCTData && (!dataSendCipher_ || !dataReceiveCipher_));
        if (keyFailed_) {
            ctl::String text;
            text.Format("MediaServerDataConnection::MediaServerDataConnection(): %seCTData, the key of stream %d "
                        "does not import; the stream is not opened",
                        stream_ == eCTData ? "" : "NOT ", static_cast<int>(stream_));
            Report(text);
            streamCipher_.reset();
            dataSendCipher_.reset();
            dataReceiveCipher_.reset();
        } else {
            StatisticCollector::Instance().SetStreamSecured(stream_, conference_, true);
        }
    }
    Log(CodesOf(stream_).created);
}

MediaServerDataConnection::~MediaServerDataConnection()
{
    Log(CodesOf(stream_).deleted);
}

void MediaServerDataConnection::Log(std::int32_t code, const char* text)
{
    if (corvex::IsLogEnabled(code))
        ctl::ReportCenter::Dispatch(
            corvex::LogInfo(corvex::LogInfo::TextKind, code, text, reinterpret_cast<std::uintptr_t>(this)));
}

ctl::SecurityCodec* MediaServerDataConnection::SendCipher() const
{
    return stream_ == eCTData ? dataSendCipher_.get() : streamCipher_.get();
}

ctl::SecurityCodec* MediaServerDataConnection::ReceiveCipher() const
{
    return stream_ == eCTData ? dataReceiveCipher_.get() : streamCipher_.get();
}

void MediaServerDataConnection::Report(const ctl::String& text)
{
    ctl::ReportCenter::Dispatch(
        corvex::LogInfo(corvex::LogInfo::TextKind, CipherReport, text.c_str(), reinterpret_cast<std::uintptr_t>(this)));
}

void MediaServerDataConnection::CipherFailed(const char* operation)
{
    ctl::String text;
    text.Format("MediaServerDataConnection::%s(): %seCTData, err = %d", operation, stream_ == eCTData ? "" : "NOT ",
                errno);
    Report(text);
}

void MediaServerDataConnection::Abandon(const ctl::String& why)
{
    Report(why);
    Close();
}

void MediaServerDataConnection::Close()
{
    closeRequested_ = true;
    connected_ = false;
    corvex::NetworkConnection::Disconnect();
    Queue().Push(&corvex::DisconnectJob::Instance());
}

void MediaServerDataConnection::OnConnected(std::int32_t error)
{
    // A stream closed while it connected says no hello.
    if (closing_ || closeRequested_)
        return;
    const StreamCodes& codes = CodesOf(stream_);
    if (error != 0) {
        ctl::String text;
        text.Format(corvex::name_of(codes.failed), static_cast<int>(error));
        Log(codes.failed, text.c_str());
        connected_ = false;
        return;
    }
    // The conference id goes enciphered as one block; a hello whose cipher
    // failed would give the conference away or be garbage: the stream ends.
    ctl::MemoryBuffer conference;
    conference << conference_;
    if (ctl::SecurityCodec* cipher = SendCipher(); cipher && !cipher->Encrypt(conference)) {
        CipherFailed("ProcessConnectEvent");
        Close();
        return;
    }
    // The relay's frames go out when written, each batch in one write: Nagle's
    // rule would hold a frame back until the last one is acknowledged. The
    // sharing stream's many small writes keep the rule.
    if (stream_ != eCTData)
        if (auto* direct = dynamic_cast<ctl::Socket*>(channel_->socket.get()); direct && direct->handle >= 0) {
            const int on = 1;
            ::setsockopt(direct->handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
    StatisticCollector::Instance().SetStreamConnected(stream_, conference_, true);
    Log(codes.established);
    ctl::MemoryBuffer hello;
    hello << static_cast<std::uint16_t>(2 + 16 + conference.size) << session_;
    hello.Append(conference.data, conference.size);
    connected_ = Send(hello.data, hello.size) == static_cast<std::int32_t>(hello.size);
    // The worker waits for the media server's frames on the socket itself:
    // no report of the watch thread and hand-off to this worker per read.
    if (connected_)
        ReadOnWorker();
    // The sharing devices send on the data stream once its hello is out.
    if (stream_ == eCTData && connected_)
        cxa::ApplicationSharing::Instance().SetDataStream(this);
}

void MediaServerDataConnection::OnReceive()
{
    if (closing_ || closeRequested_)
        return;
    std::uint8_t area[ReadSize];
    for (bool again = true; again && !closing_ && !closeRequested_;) {
        const std::int32_t count = ReceiveDraining(area, sizeof area, again);
        if (count > 0)
            Reassemble(area, static_cast<std::uint32_t>(count));
    }
}

void MediaServerDataConnection::Reassemble(const std::uint8_t* bytes, std::uint32_t length)
{
    if (closeRequested_)
        return;
    reassembly_.Append(bytes, length);
    // The RTP packets of these bytes go to the conferencing application
    // together, after the last of them.
    struct Gathering {
        MediaServerDataConnection& stream;
        ~Gathering()
        {
            stream.HandOver();
            stream.gathering_ = false;
        }
    } gathering{*this};
    gathering_ = stream_ == eCTVoiceIn || stream_ == eCTVideoIn;
    std::uint32_t taken = 0;
    while (!closing_ && !closeRequested_ && reassembly_.size - taken >= 2) {
        std::uint8_t* frame = reassembly_.data + taken;
        const std::uint16_t frameLength = LengthOf(frame);
        if (frameLength < 2) {
            // No frame is shorter than its length field: the stream cannot be
            // followed past it.
            ctl::String why;
            why.Format("MediaServerDataConnection::OnReceiveData(): frame length %d on stream %d",
                       static_cast<int>(frameLength), static_cast<int>(stream_));
            reassembly_.Erase(0, reassembly_.size);
            Abandon(why);
            return;
        }
        if (reassembly_.size - taken < frameLength)
            break;
        ProcessMessage(frame, frameLength);
        taken += frameLength;
    }
    if (taken > 0)
        reassembly_.Erase(0, taken);
}

void MediaServerDataConnection::ProcessMessage(std::uint8_t* frame, std::uint32_t length)
{
    if (length < 2)
        return;
    StatisticCollector::Instance().AddBytes(stream_, conference_, length, true);
    std::uint8_t* payload = frame + 2;
    std::uint32_t size = length - 2;
    ctl::MemoryBuffer deciphered;
    if (ctl::SecurityCodec* cipher = ReceiveCipher()) {
        deciphered.Append(payload, size);
        if (!cipher->Decrypt(deciphered)) {
            CipherFailed("ProcessMessage");
            return;
        }
        payload = deciphered.data;
        size = deciphered.size;
    }
    if (!owner_)
        return;
    if (stream_ == eCTData) {
        cxa::ApplicationSharing::Instance().ProcessMessage(payload, size);
        return;
    }
    if (stream_ != eCTVoiceIn && stream_ != eCTVideoIn) {
        ctl::String text;
        text.Format("MediaServerDataConnection::ProcessMessage(): unknown type %d", static_cast<int>(stream_));
        Report(text);
        return;
    }
    // The packet must hold its header and contributing sources and fit the
    // relay's frame.
    const std::uint32_t header = size > 0 ? 12 + 4 * (payload[0] & 0x0F) : 12;
    if (size < header || size > MaximumPacket) {
        ctl::String text;
        text.Format("MediaServerDataConnection::ProcessMessage(): RTP packet of %u bytes dropped on stream %d",
                    static_cast<unsigned>(size), static_cast<int>(stream_));
        Report(text);
        return;
    }
    if (gathering_) {
        if (!batch_)
            batch_ = std::make_unique<rtp::RTPFrame[]>(BatchSize);
        rtp::RTPFrame& packet = batch_[gathered_++];
        if (!packet.bytes)
            packet.Allocate(MaximumPacket - 12);
        std::memcpy(packet.bytes, payload, size);
        packet.payloadSize = size - header;
        if (gathered_ == BatchSize)
            HandOver();
        return;
    }
    rtp::RTPFrame packet;
    packet.Allocate(MaximumPacket - 12);
    std::memcpy(packet.bytes, payload, size);
    packet.payloadSize = size - header;
    if (stream_ == eCTVoiceIn)
        owner_->SendVoiceToClient(packet);
    else
        owner_->SendVideoToClient(packet);
}

void MediaServerDataConnection::HandOver()
{
    const std::size_t count = gathered_;
    gathered_ = 0;
    if (count == 0 || !owner_)
        return;
    rtp::RTPFrame* frames[BatchSize];
    for (std::size_t i = 0; i < count; ++i)
        frames[i] = &batch_[i];
    owner_->SendToClient(stream_, frames, count);
}

void MediaServerDataConnection::SendPacket(const std::uint8_t* bytes, std::uint32_t length, bool more)
{
    if (!connected_.load()) {
        held_.size = 0;
        return;
    }
    if (stream_ != eCTData) {
        if (length > MaximumPiece) {
            ctl::String text;
            text.Format("MediaServerDataConnection::SendPacket(): packet of %u bytes dropped on stream %d",
                        static_cast<unsigned>(length), static_cast<int>(stream_));
            Report(text);
        } else {
            AppendFrame(held_, bytes, length);
        }
        if (!more)
            SendHeld();
        return;
    }
    // The sharing byte stream has no packet bounds of its own: a long piece
    // goes in frames whose length still fits the field, each its own write.
    ctl::MemoryBuffer frame;
    do {
        const std::uint32_t piece = length < MaximumPiece ? length : MaximumPiece;
        frame.size = 0;
        if (AppendFrame(frame, bytes, piece))
            Send(frame.data, frame.size);
        bytes += piece;
        length -= piece;
    } while (length > 0 && connected_.load());
}

void MediaServerDataConnection::SendHeld()
{
    if (held_.size == 0)
        return;
    if (connected_.load())
        Send(held_.data, held_.size);
    held_.size = 0;
}

bool MediaServerDataConnection::AppendFrame(ctl::MemoryBuffer& out, const std::uint8_t* bytes, std::uint32_t length)
{
    ctl::MemoryBuffer enciphered;
    if (ctl::SecurityCodec* cipher = SendCipher()) {
        // The cipher takes the payload as one whole block of its own.
        enciphered.Reserve(length + 2);
        enciphered.Append(bytes, length);
        if (!cipher->Encrypt(enciphered)) {
            CipherFailed("SendPacket");
            return false;
        }
        bytes = enciphered.data;
        length = enciphered.size;
    }
    if (length + 2 > MaximumFrame) {
        CipherFailed("SendPacket");
        return false;
    }
    const std::uint16_t total = static_cast<std::uint16_t>(length + 2);
    const std::uint8_t field[2] = {static_cast<std::uint8_t>(total & 0xFF), static_cast<std::uint8_t>(total >> 8)};
    // The held frames' buffer keeps its block from one write to the next and
    // grows in steps of a few frames, not by each.
    if (out.capacity - out.size < total)
        out.ReserveRounded(out.size + total + (&out == &held_ ? 4096 : 0));
    out.Append(field, 2);
    out.Append(bytes, length);
    StatisticCollector::Instance().AddBytes(stream_, conference_, total, false);
    return true;
}

// Sends and receives wait on events of their own: a send from the relay's
// thread and a receive on the worker may be outstanding together.
std::int32_t MediaServerDataConnection::Send(const void* bytes, std::uint32_t length)
{
    return Guarded("MediaServerDataConnection::Send()", [&] { return SendAll(bytes, length, sendEvent_); });
}

std::int32_t MediaServerDataConnection::Receive(void* buffer, std::uint32_t length)
{
    return Guarded("MediaServerDataConnection::Receive()",
                   [&] { return channel_->Receive(buffer, length, &receiveEvent_); });
}

std::int32_t MediaServerDataConnection::ReceiveDraining(void* buffer, std::uint32_t length, bool& again)
{
    again = false;
    return Guarded("MediaServerDataConnection::Receive()", [&] {
        if (auto* direct = dynamic_cast<ctl::Socket*>(channel_->socket.get()))
            return direct->Drain(buffer, length, nullptr, again);
        return channel_->Receive(buffer, length, &receiveEvent_);
    });
}

void MediaServerDataConnection::OnDisconnected()
{
    if (closing_)
        return;
    closing_ = true;
    connected_ = false;
    StatisticCollector::Instance().SetStreamConnected(stream_, conference_, false);
    if (stream_ == eCTData)
        cxa::ApplicationSharing::Instance().OnDataStreamClosed(this);
    corvex::NetworkConnection::Disconnect();
    Log(CodesOf(stream_).closed);
    // The owner's note comes last: once it has it, the owner may be gone.
    if (owner_)
        owner_->OnStreamClosed(stream_, this);
    owner_ = nullptr;
    Queue().Push(&corvex::CloseJob::Instance());
}

void MediaServerDataConnection::OnStop()
{
    connected_ = false;
}

void MediaServerDataConnection::OnWebRequest(std::int32_t, const ctl::String&, ctl::XMLDocument* request)
{
    delete request;
}

void MediaServerDataConnection::OnXmlRequest(ctl::XMLDocument* request)
{
    delete request;
}
