#include "corvex/servers/zqk/ZQKChannel.h"

#include <exception>

#include "ctl/MemoryBuffer.h"
#include "ctl/ReportCenter.h"
#include "ctl/SecurityCodec.h"
#include "corvex/jobs/Job.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/log/MessageCatalogue.h"
#include "corvex/servers/zqk/ConferenceMessages.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/ZQKChannelOwner.h"
#include "corvex/servers/zqk/ZQKCodec.h"
#include "corvex/servers/zqk/ZQKCodecException.h"
#include "corvex/servers/zqk/ZQKProtocolInterface.h"

namespace {

enum LogCode : std::int32_t {
    ChannelFailure = 5026,
    QueueServerConnected = 6003,
    QueueServerConnectFailed = 6004,
    QueueServerClosed = 6005,
};

// WSAETIMEDOUT, the error a session start that ran out of time is logged with.
constexpr std::int32_t TimedOut = 10060;

void Log(std::int32_t code, const char* text, const void* channel)
{
    if (corvex::IsLogEnabled(code))
        ctl::ReportCenter::Dispatch(
            corvex::LogInfo(corvex::LogInfo::TextKind, code, text, reinterpret_cast<std::uintptr_t>(channel)));
}

void LogConnectFailure(std::int32_t error, const void* channel)
{
    ctl::String text;
    text.Format(corvex::name_of(QueueServerConnectFailed), static_cast<int>(error));
    Log(QueueServerConnectFailed, text.c_str(), channel);
}

// What a failure that is no report of its own is logged as.
void ReportFailure(const char* where, const void* channel)
{
    ctl::ReportCenter::Dispatch(
        corvex::LogInfo(corvex::LogInfo::TextKind, ChannelFailure, where, reinterpret_cast<std::uintptr_t>(channel)));
}

}  // namespace

std::atomic<std::int32_t> ZQKChannel::idleTimeoutMs_{DefaultIdleTimeoutMs};
std::atomic<std::int32_t> ZQKChannel::sessionTimeoutMs_{DefaultSessionTimeoutMs};

ZQKChannel::ZQKChannel(ZQKChannelOwner* owner) : owner_(owner)
{
    // Every decoded message of this connection reaches it through the
    // process's one protocol interface.
    ZQKProtocolInterface::Instance();
}

ZQKChannel::~ZQKChannel() = default;

void ZQKChannel::SetIdleTimeout(std::int32_t milliseconds)
{
    idleTimeoutMs_ = milliseconds;
}

void ZQKChannel::SetSessionTimeout(std::int32_t milliseconds)
{
    sessionTimeoutMs_ = milliseconds;
}

void ZQKChannel::OnEstablishConnection(const ctl::String& host, std::uint16_t port, std::uint16_t tunnel)
{
    pending_ = true;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(sessionTimeoutMs_.load());
    corvex::NetworkConnection::Connect(host, port, tunnel, false);
}

std::int32_t ZQKChannel::GetIdleTimeout()
{
    const std::int32_t idle = idleTimeoutMs_.load();
    idleWait_ = true;
    if (closing_)
        return idle;
    // The wait ends early at the session start's deadline, or when a frame
    // still incomplete has had no byte for the idle time.
    const auto now = std::chrono::steady_clock::now();
    auto until = now + std::chrono::milliseconds(idle);
    if (pending_ && deadline_ < until)
        until = deadline_;
    if (Pending() != nullptr && lastBytes_ + std::chrono::milliseconds(idle) < until)
        until = lastBytes_ + std::chrono::milliseconds(idle);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    if (left >= idle)
        return idle;
    idleWait_ = false;
    return left > 0 ? static_cast<std::int32_t>(left) : 0;
}

void ZQKChannel::OnIdle()
{
    if (closing_)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (pending_ && now >= deadline_) {
        LogConnectFailure(TimedOut, this);
        ReportFailure("ZQKChannel: the queue server did not complete the session start in time", this);
        Fail();
        return;
    }
    // A frame whose rest did not come within the idle time never will: a
    // header that announced more than was sent leaves the stream without
    // frame boundaries, and every later frame would be taken as its body.
    if (Pending() != nullptr && now - lastBytes_ >= std::chrono::milliseconds(idleTimeoutMs_.load())) {
        ReportFailure("ZQKChannel: a frame from the queue server stayed incomplete for the idle time", this);
        Fail();
        return;
    }
    // No keep-alive in the middle of the key exchange: a frame the server may
    // not read in the clear any more. The session start has a time limit of
    // its own.
    if (idleWait_ && connected_ && !pending_)
        SendIAmAlive();
}

void ZQKChannel::SendIAmAlive()
{
    qsp::IAmAlive alive;
    SendMessage(alive);
}

int ZQKChannel::SendMessage(qsp::ZQKMessage& message)
{
    if (closing_)
        return 0;
    try {
        return qsp::SendMessage(*this, message);
    } catch (const qsp::ZQKCodecException& error) {
        ctl::ReportCenter::Dispatch(error);
        Fail();
    }
    return 0;
}

void ZQKChannel::OnConnected(std::int32_t error)
{
    if (closing_)
        return;
    if (error != 0) {
        FinishSignIn(ConnectFailed);
        Fail();
        return;
    }
    connected_ = true;
    Log(QueueServerConnected, nullptr, this);
    ctl::MemoryBuffer exchangeKey;
    if (!ctl::SecurityCodec::ExportExchangeKey(exchangeKey)) {
        LogConnectFailure(0, this);
        FinishSignIn(ConnectFailed);
        Fail();
        return;
    }
    qsp::InitSessionRequest request;
    request.ProvidersSupported = ctl::SecurityCodec::AvailableProviders();
    request.PublicKey = exchangeKey;
    SendMessage(request);
}

void ZQKChannel::OnReceive()
{
    if (closing_)
        return;
    const std::int32_t count = Receive(buffer_, sizeof buffer_);
    if (count > 0) {
        lastBytes_ = std::chrono::steady_clock::now();
        Feed(buffer_, static_cast<std::uint32_t>(count));
    }
}

void ZQKChannel::Feed(const unsigned char* bytes, std::uint32_t count)
{
    if (closing_)
        return;
    // Nothing the server sends may end the worker: whatever a frame or its
    // handler throws is reported and closes this connection, since the stream
    // cannot be followed past a frame that was not read.
    try {
        qsp::OnBytesReceived(*this, bytes, count);
    } catch (const ctl::Report& report) {
        ctl::ReportCenter::Dispatch(report);
        Fail();
    } catch (const std::exception& error) {
        ReportFailure(error.what(), this);
        Fail();
    }
}

void ZQKChannel::OnDisconnected()
{
    // The peer's close, a failed transfer and the owner's close may each
    // queue one; the first ends the connection.
    if (disconnected_)
        return;
    disconnected_ = true;
    Log(QueueServerClosed, nullptr, this);
    if (pending_)
        ReportFailure("ZQKChannel: the queue server closed the connection before the sign-in ended", this);
    FinishSignIn(ConnectFailed);
    // An open session that ends here ended without the user: the owner
    // decides whether it closed the connection itself.
    if (sessionOpen_ && owner_)
        owner_->OnConnectionLost();
    sessionOpen_ = false;
    closing_ = true;
    connected_ = false;
    Disconnect();
    Queue().Push(&corvex::CloseJob::Instance());
}

void ZQKChannel::OnStop()
{
    if (owner_)
        owner_->ResetChannel(this);
    owner_ = nullptr;
}

void ZQKChannel::OnWebRequest(std::int32_t, const ctl::String&, ctl::XMLDocument* request)
{
    delete request;
}

void ZQKChannel::FinishSignIn(std::int32_t type)
{
    if (!pending_)
        return;
    pending_ = false;
    sessionOpen_ = type == SignedIn;
    if (type >= 0 && owner_)
        owner_->NotifyResult(type);
}

void ZQKChannel::Fail()
{
    FinishSignIn(ConnectFailed);
    if (closing_)
        return;
    closing_ = true;
    Queue().Push(&corvex::DisconnectJob::Instance());
}

void ZQKChannel::OnAreYouAlive(std::unique_ptr<qsp::AreYouAlive>)
{
    SendIAmAlive();
}

void ZQKChannel::OnLeaveConference(std::unique_ptr<qsp::LeaveConference> message)
{
    if (owner_)
        owner_->OnLeaveConference(*message);
    qsp::LeftConferenceConfirmation confirmation;
    confirmation.ConferenceID = message->ConferenceID;
    confirmation.RequestID = message->RequestID;
    SendMessage(confirmation);
}

void ZQKChannel::OnJoinConference(std::unique_ptr<qsp::JoinConference> message)
{
    if (owner_)
        owner_->OnJoinConference(*message);
}

void ZQKChannel::OnConferenceRoster(std::unique_ptr<qsp::ConferenceRoster> message)
{
    if (owner_)
        owner_->OnConferenceRoster(*message);
}
