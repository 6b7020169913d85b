/*
 * Joins a socket channel to a job queue: the Notify calls only queue jobs, which the connection's
 * worker, or its maker when it has none, runs later. Send and Receive work on the caller's thread
 * and turn a failure into a result of 0 and a queued disconnect. Once ReadOnWorker has taken the
 * descriptor over, the worker polls it and calls OnReceive directly, with no job between.
 */
#include "corvex/jobs/NetworkConnection.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <stdexcept>

#include "ctl/NetworkException.h"
#include "ctl/ReportCenter.h"
#include "ctl/SOCKET_INFO.h"
#include "ctl/Socket.h"
#include "ctl/SocketError.h"
#include "corvex/jobs/ClientChannel.h"
#include "corvex/jobs/Job.h"
#include "corvex/log/LogGroups.h"
#include "corvex/log/LogInfo.h"
#include "corvex/jobs/ProcessJob.h"

namespace corvex {

namespace {

void Detach(ctl::NetworkChannel* channel)
{
    // From here on the channel's handlers find no connection and do nothing.
    if (auto* client = dynamic_cast<ClientChannel*>(channel))
        client->SetConnection(nullptr);
}

// How many WithoutWorkers live on this thread.
thread_local int t_withoutWorkers = 0;

}  // namespace

NetworkConnection::WithoutWorkers::WithoutWorkers()
{
    // A count lets scopes nest: workers come back only when the outermost one ends.
    ++t_withoutWorkers;
}

NetworkConnection::WithoutWorkers::~WithoutWorkers()
{
    --t_withoutWorkers;
}

NetworkConnection::NetworkConnection(ctl::NetworkChannel* channel)
    : channel_(channel), io_(false, true), signal_(false, false)
{
    if (auto* client = dynamic_cast<ClientChannel*>(channel))
        client->SetConnection(this);
    if (t_withoutWorkers > 0)
        return;
    auto* worker = new ProcessJob(this);
    // A worker that never started will not delete the connection, so that stays with the maker.
    hasWorker_ = worker->Start() != 0;
    if (!hasWorker_)
        delete worker;
}

NetworkConnection::~NetworkConnection()
{
    // Does nothing after a worker's OnStop, which has already released the channel; it matters for
    // a connection without a worker.
    ReleaseChannel();
}

void NetworkConnection::ReleaseChannel()
{
    if (!channel_)
        return;
    // The worker stops polling the descriptor before it is closed.
    workerRead_ = -1;
    // Detached before the close, so that a handler starting meanwhile queues nothing more.
    Detach(channel_.get());
    channel_->Close();
    channel_.reset();
}

bool NetworkConnection::ReadOnWorker()
{
    // Without a worker nobody would poll the descriptor. On false the receive jobs go on as
    // before.
    if (!hasWorker_ || !channel_)
        return false;
    auto* direct = dynamic_cast<ctl::Socket*>(channel_->socket.get());
    const int fd = direct ? direct->TakeOverReading() : -1;
    workerRead_ = fd;
    return fd >= 0;
}

void NetworkConnection::OnWorkerReadable(short revents)
{
    const int fd = workerRead_.load();
    if (fd < 0)
        return;
    if (revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) {
        // An end or an error is the close only once the bytes before it have
        // been taken.
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting == 0) {
            int error = 0;
            socklen_t length = sizeof error;
            // SO_ERROR is 0 after an orderly end and holds the pending error after a reset.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = 0;
            // Nothing more to poll: the close is told once, as the watch
            // thread would have told it.
            workerRead_ = -1;
            channel_->OnClose(ctl::SocketErrorFromErrno(error));
            return;
        }
    }
    // With 18 bytes waiting at a hang-up, this call takes them; the next poll reports the hang-up
    // again, finds 0 waiting and tells the close.
    OnReceive();
}

void NetworkConnection::NotifyReceive()
{
    // Calls are not merged: five of them run OnReceive five times.
    queue_.Push(&ReceiveJob::Instance());
}

void NetworkConnection::NotifyConnected(std::int32_t error)
{
    queue_.Push(new ConnectJob(error));
}

void NetworkConnection::NotifyDisconnected()
{
    queue_.Push(&DisconnectJob::Instance());
}

void NetworkConnection::Connect(const ctl::String& host, std::uint16_t port, std::uint16_t tunnelChannel,
                                bool datagram)
{
    ReleaseChannel();
    auto* channel = new ClientChannel;
    // Linked before the connect starts, since a result that found no connection would be lost.
    channel->SetConnection(this);
    channel_.reset(channel);

    ctl::SOCKET_INFO description;
    description.family = 2;
    description.socketType = 1;
    description.protocol = 6;
    description.hostName = host;
    // Port 8080 with tunnelChannel 7 gives port 7 and tunnelPort 8080; with tunnelChannel 0 the
    // port is 8080 and datagram has no effect.
    if (tunnelChannel > 0) {
        // Inside a tunnel the port names the logical channel; the TCP port that
        // carries the tunnel goes beside it.
        description.kind = ctl::SOCKET_INFO::TunnelChannel;
        description.port = tunnelChannel;
        description.tunnelPort = port;
        if (datagram)
            description.protocol = 17;
    } else {
        description.kind = ctl::SOCKET_INFO::Overlapped;
        description.port = port;
    }
    channel->Connect(description);
}

void NetworkConnection::Disconnect()
{
    if (!channel_)
        return;
    if (IsLogEnabled(6039))
        ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 6039, "NetworkConnection::Disconnect() called.",
                                            reinterpret_cast<std::uintptr_t>(this)));
    // A close the owner asked for must not come back as OnDisconnected.
    Detach(channel_.get());
    channel_->Shutdown(2);
}

void NetworkConnection::TransferFailed(const char* where)
{
    ctl::ReportCenter::Dispatch(LogInfo(LogInfo::TextKind, 5026, where, reinterpret_cast<std::uintptr_t>(this)));
    NotifyDisconnected();
}

std::int32_t NetworkConnection::Guarded(const char* where, const std::function<std::int32_t()>& transfer)
{
    try {
        // Thrown inside the try, so a missing channel ends like a failed transfer.
        if (!channel_)
            throw std::runtime_error("no channel");
        return transfer();
    } catch (const ctl::NetworkException& error) {
        ctl::ReportCenter::Dispatch(error);
        NotifyDisconnected();
    } catch (...) {
        TransferFailed(where);
    }
    return 0;
}

std::int32_t NetworkConnection::SendAll(const void* bytes, std::uint32_t length, ctl::Event& event)
{
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    std::uint32_t total = 0;
    while (total < length) {
        // At 300 bytes a call, 1000 bytes go as 300, 300, 300 and 100. A failure part way still
        // makes Send return 0, whatever has gone out.
        const std::int32_t sent = channel_->Send(data + total, length - total, &event);
        // A send that moves nothing would loop for ever: it is a failure.
        if (sent <= 0)
            throw std::runtime_error("nothing sent");
        total += static_cast<std::uint32_t>(sent);
    }
    return static_cast<std::int32_t>(total);
}

std::int32_t NetworkConnection::Send(const void* bytes, std::uint32_t length)
{
    return Guarded("NetworkConnection::Send()", [&] { return SendAll(bytes, length, io_); });
}

std::int32_t NetworkConnection::Receive(void* buffer, std::uint32_t length)
{
    // A single call, unlike Send: a caller that wants everything waiting must loop.
    return Guarded("NetworkConnection::Receive()", [&] { return channel_->Receive(buffer, length, &io_); });
}

}  // namespace corvex
