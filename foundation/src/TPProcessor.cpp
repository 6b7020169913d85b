/*
 * Runs a tunnel's worker loop, which takes jobs from the queue, claims each job's socket while
 * working on it and carries the open handshake through on both sides. A client sends an open
 * request and waits for the reply; the accepting side looks for a listener, replies and offers the
 * connection through OnAccept. Sockets with an unfinished handshake are kept in pending_ under
 * their serials, and a sweep closes those that take too long. Owners may delete sockets inside
 * handlers, so liveness is asked by serial, not through the pointer.
 */
#include "ctl/TPProcessor.h"

#include <netinet/in.h>

#include <vector>

#include "ctl/MultipleObjectsLock.h"
#include "ctl/Network.h"
#include "ctl/NetworkChannel.h"
#include "ctl/NetworkException.h"
#include "ctl/SocketError.h"
#include "ctl/TPMessage.h"
#include "ctl/TPSocket.h"
#include "ctl/TPTunnel.h"
#include "ctl/TPTunnelListener.h"
#include "ctl/TPTunnelRoster.h"
#include "Guarded.h"

namespace ctl {

// These settings are shared by all processors and read afresh at each use, so a change also
// reaches a processor that is already running.
std::atomic<std::uint32_t> TPProcessor::s_openTimeoutMs{TPProcessor::OpenTimeoutMs};
std::atomic<std::uint32_t> TPProcessor::s_sweepIntervalMs{TPProcessor::SweepIntervalMs};
std::atomic<std::uint32_t> TPProcessor::s_pendingOpenLimit{TPProcessor::PendingOpenLimit};

namespace {

// The numbers follow the slots that Run fills: the queue's signal in slot 0, the stop event in
// slot 1.
constexpr std::uint32_t QueueSignalled = WaitObject0;
constexpr std::uint32_t StopSignalled = WaitObject0 + 1;

// Lets go of the processor's claims however a job ends.
class Claims {
public:
    explicit Claims(TPSocketJobQueue& queue) : queue_(queue) {}
    ~Claims() { queue_.ReleaseClaims(); }
    Claims(const Claims&) = delete;
    Claims& operator=(const Claims&) = delete;

private:
    TPSocketJobQueue& queue_;
};

SOCKET_INFO* DescriptionOf(const TPSocket& socket)
{
    return socket.owner ? dynamic_cast<SOCKET_INFO*>(socket.owner->description.get()) : nullptr;
}

}  // namespace

TPProcessor::TPProcessor(TPTunnel& tunnel)
    : queue_(tunnel.jobQueue), stopEvent_(tunnel.stopEvent), stoppedEvent_(tunnel.stoppedEvent),
      tunnelPort_(tunnel.port)
{
}

void TPProcessor::SetOpenTimeout(std::uint32_t milliseconds)
{
    s_openTimeoutMs = milliseconds;
}

void TPProcessor::SetSweepInterval(std::uint32_t milliseconds)
{
    s_sweepIntervalMs = milliseconds;
}

void TPProcessor::SetPendingOpenLimit(std::uint32_t connections)
{
    // At least 1: with a limit of 0 each accepted connection would be closed as soon as it was
    // added.
    s_pendingOpenLimit = connections > 0 ? connections : 1;
}

// Runs an owner's handler and, if it fails, closes the socket and then publishes the failure. The
// serial is passed separately because the handler may delete the socket, after which only the
// serial may be used to ask whether it is still there.
template <typename Handler>
void TPProcessor::RunOwnerHandler(const char* where, TPSocket& socket, std::uint64_t serial, Handler handler)
{
    const auto failure = detail::Attempt(where, handler);
    if (!failure)
        return;
    if (queue_.IsLive(serial))
        socket.Close();
    detail::Publish(*failure);
}

void TPProcessor::Run()
{
    queue_.BecomeProcessor();
    MultipleObjectsLock waits(2);
    waits.SetObject(0, queue_.Signal());
    waits.SetObject(1, stopEvent_);
    lastSweep_ = GetTickCount();
    for (;;) {
        const std::uint32_t woken = waits.Wait(false, s_sweepIntervalMs);
        if (woken == StopSignalled)
            break;
        if (woken == WaitTimeout) {
            Sweep();
            continue;
        }
        if (woken != QueueSignalled)
            break;  // a wait that cannot work would only spin
        while (TPSocketJob* job = queue_.Pop()) {
            // Whatever goes wrong with one job, the tunnel goes on serving.
            if (const auto failure = detail::Attempt("Tunnel processor", [&] { Handle(*job); }))
                detail::Publish(*failure);
            delete job;
            // A busy queue would keep the wait from timing out, so the sweep is also checked
            // between jobs. The unsigned difference survives a wrap of the tick count: from
            // 0xFFFFFFFB to 5 it is 10.
            if (GetTickCount() - lastSweep_ > s_sweepIntervalMs)
                Sweep();
        }
    }
    Finish();
    // The tunnel may be gone as soon as this is seen.
    stoppedEvent_.Set();
}

void TPProcessor::Handle(const TPSocketJob& job)
{
    if (!queue_.Claim(job.socket, job.serial)) {
        // Its owner has deleted it.
        pending_.Remove(job.serial);
        return;
    }
    Claims claims(queue_);
    TPSocket& socket = *job.socket;
    if (socket.tunnelState == TPSocket::Destroyed)
        pending_.Remove(job.serial);
    else if (socket.acceptedSide)
        HandleServer(job, socket);
    else
        HandleClient(job, socket);
}

void TPProcessor::HandleClient(const TPSocketJob& job, TPSocket& socket)
{
    switch (job.kind) {
    case TPSocketJob::Connected: {
        // Added before the state is looked at, because Close and Destroy jobs are ignored for a
        // client socket that is not pending.
        AddPending(socket);
        if (socket.tunnelState != TPSocket::Connecting)
            return;
        const SOCKET_INFO* info = DescriptionOf(socket);
        std::int32_t error = 0;
        if (!SendFrame(socket, TPMessage::OpenRequest, info ? info->port : 0, 0, error)) {
            // Whoever moves the state out of Connecting reports the outcome. The Close job queued
            // below finds it already moved, so OnConnect is not called a second time.
            if (socket.MoveState(TPSocket::Connecting, TPSocket::Closing))
                RunOwnerHandler("Tunnel handler OnConnect", socket, job.serial,
                                [&] { socket.NetworkAPI::OnConnect(error); });
            queue_.Push(TPSocketJob::Close, socket);
        }
        return;
    }
    case TPSocketJob::Data: {
        if (!IsPending(socket) || socket.tunnelState != TPSocket::Connecting)
            return;
        // Only the reply's own bytes are taken: what the server sends after
        // it stays in the connection for the owner.
        socket.replyLength += static_cast<std::uint32_t>(
            socket.ReceiveFrame(socket.reply + socket.replyLength, TPMessage::FrameSize - socket.replyLength));
        // A reply may arrive in pieces. replyLength carries the count from one job to the next, so
        // after 3 bytes the next receive asks for FrameSize - 3 and writes behind them.
        if (socket.replyLength < TPMessage::FrameSize) {
            socket.WatchAgain(false);
            return;
        }
        // Starts the buffer over, so that a frame of another kind is skipped and the next one is
        // read from its first byte.
        socket.replyLength = 0;
        TPMessage::Fields reply;
        TPMessage::Read(socket.reply, TPMessage::FrameSize, reply);
        if (reply.kind != TPMessage::OpenReply) {
            socket.WatchAgain(false);
            return;
        }
        // The handshake is over, so the open time-out must no longer apply to this socket.
        pending_.Remove(job.serial);
        if (!socket.MoveState(TPSocket::Connecting, TPSocket::Open))
            return;
        if (socket.datagramWish) {
            if (SOCKET_INFO* info = DescriptionOf(socket))
                info->protocol = IPPROTO_UDP;
            socket.SetNoDelay();
        }
        RunOwnerHandler("Tunnel handler OnConnect", socket, job.serial,
                        [&] { socket.NetworkAPI::OnConnect(static_cast<std::int32_t>(reply.status)); });
        // The owner may have closed or deleted the socket in its handler;
        // otherwise it hears of reads and writes from now on.
        if (queue_.IsLive(job.serial) && socket.tunnelState == TPSocket::Open)
            socket.WatchAgain(true);
        return;
    }
    case TPSocketJob::Close:
        if (!IsPending(socket))
            return;
        // Still connecting: the open time-out ran out.
        if (socket.MoveState(TPSocket::Connecting, TPSocket::Closing))
            RunOwnerHandler("Tunnel handler OnConnect", socket, job.serial,
                            [&] { socket.NetworkAPI::OnConnect(WSAETIMEDOUT); });
        CloseDown(job, socket);
        return;
    case TPSocketJob::Destroy:
        if (!IsPending(socket))
            return;
        // The socket stays its channel's: closed down, but not discarded
        // under its owner.
        socket.tunnelState = TPSocket::Destroyed;
        pending_.Remove(job.serial);
        return;
    case TPSocketJob::Accepted:
        return;
    }
}

void TPProcessor::HandleServer(const TPSocketJob& job, TPSocket& socket)
{
    switch (job.kind) {
    case TPSocketJob::Accepted:
        AddPending(socket);
        return;
    case TPSocketJob::Data: {
        if (!IsPending(socket))
            return;
        const std::int32_t got = socket.ReceiveFrame(area_, sizeof area_);
        std::uint16_t channel = 0;
        // The request must come as one whole frame: a shorter count or a negative one, which turns
        // into a huge size, fails the length check and closes the connection.
        if (!TPMessage::ReadOpenRequest(area_, static_cast<std::size_t>(got), channel)) {
            queue_.Push(TPSocketJob::Close, socket);
            return;
        }
        OpenRequested(socket, channel);
        return;
    }
    case TPSocketJob::Close:
        if (IsPending(socket))
            CloseDown(job, socket);
        return;
    case TPSocketJob::Destroy:
        if (!IsPending(socket))
            return;
        socket.tunnelState = TPSocket::Destroyed;
        pending_.Remove(job.serial);
        // The temporary channel takes its socket with it.
        delete socket.owner;
        return;
    case TPSocketJob::Connected:
        return;
    }
}

void TPProcessor::OpenRequested(TPSocket& socket, std::uint16_t channel)
{
    TPTunnelRoster& roster = TPTunnelRoster::Instance();
    TPSocket* listener = nullptr;
    {
        // Claimed under the roster's section, so that the listener cannot be
        // removed and deleted between being found and being claimed.
        ScopedLock<CriticalSection> lock(roster.Section());
        listener = roster.FindListener(tunnelPort_, channel);
        // The Claims object in Handle lets go of this claim too, at the end of the job.
        if (listener && !queue_.Claim(listener, listener->serial))
            listener = nullptr;
    }
    std::int32_t error = 0;
    if (!listener) {
        // Whether the refusal gets through does not matter, since the connection is closed either
        // way.
        SendFrame(socket, TPMessage::OpenReply, channel, TPMessage::NoListener, error);
        queue_.Push(TPSocketJob::Close, socket);
        return;
    }
    auto* const temporary = dynamic_cast<TPTempChannel*>(socket.owner);
    // The reply goes out before the listener's owner can send on the
    // connection, so that the client reads it first.
    if (!temporary || !SendFrame(socket, TPMessage::OpenReply, channel, TPMessage::Accepted, error)) {
        queue_.Push(TPSocketJob::Close, socket);
        return;
    }
    // From here on the connection is no longer pending, so neither the sweep nor a late Close or
    // Destroy job acts on it through pending_.
    pending_.Remove(socket.serial);
    // Copied now, because the listener may be deleted in its own handler and its fields are then
    // out of reach.
    const std::uint64_t listenerSerial = listener->serial;
    listener->pendingChannel = temporary;
    RunOwnerHandler("Tunnel handler OnAccept", *listener, listenerSerial,
                    [&] { listener->NetworkAPI::OnAccept(0); });
    // A connection that the owner did not take leaves with its temporary
    // channel.
    if (queue_.IsLive(listenerSerial))
        listener->pendingChannel.exchange(nullptr);
    // The listener's pointer to the channel was cleared first, so a listener that lives on does
    // not keep a pointer to a deleted object.
    delete temporary;
}

// Starts the end of a pending connection and leaves the rest to a Destroy job. The entry stays in
// pending_ until then, since that job does nothing for a socket without one.
void TPProcessor::CloseDown(const TPSocketJob& job, TPSocket& socket)
{
    // Find fills a copy, so the changed entry has to be put back. The closing mark keeps
    // LimitPendingOpens from counting this connection.
    if (Pending entry{}; pending_.Find(job.serial, entry)) {
        entry.closing = true;
        pending_.Put(job.serial, entry);
    }
    socket.tunnelState = TPSocket::Closing;
    socket.Shutdown(SHUT_RDWR);
    queue_.Push(new TPSocketJob(TPSocketJob::Destroy, &socket, job.serial));
}

bool TPProcessor::SendFrame(TPSocket& socket, std::uint8_t kind, std::uint16_t channel, std::uint32_t status,
                            std::int32_t& error)
{
    const TPMessage frame(kind, channel, status);
    error = 0;
    try {
        // Send may take fewer bytes than offered, so the loop goes on from where the last call
        // stopped.
        for (std::uint32_t sent = 0; sent < frame.size;) {
            const std::int32_t moved = socket.Send(frame.data + sent, frame.size - sent, &io_);
            if (moved <= 0) {
                error = WSAENOTCONN;
                return false;
            }
            sent += static_cast<std::uint32_t>(moved);
        }
    } catch (const NetworkException& failure) {
        // A failure without a system number is reported as a time-out, so that error is not 0 when
        // false is returned.
        error = failure.SystemMessageNumber != 0 ? failure.SystemMessageNumber : WSAETIMEDOUT;
        return false;
    }
    return true;
}

void TPProcessor::AddPending(TPSocket& socket)
{
    // Adding a socket again must not renew its start tick, or its time-out would begin anew.
    if (IsPending(socket))
        return;
    pending_.Put(socket.serial, Pending{&socket, GetTickCount(), socket.acceptedSide, false});
    if (socket.acceptedSide)
        LimitPendingOpens();
}

// Closes the longest waiting accepted connections until the limit holds. With a limit of 2 and
// serials 5, 6 and 8 waiting, 5 is queued for closing, the count falls to 2 and the loop returns
// at 6.
void TPProcessor::LimitPendingOpens()
{
    std::uint32_t waiting = 0;
    for (const auto& [serial, pending] : pending_)
        waiting += pending.acceptedSide && !pending.closing ? 1 : 0;
    // By serial, so the longest waiting come first.
    for (auto& [serial, pending] : pending_) {
        if (waiting <= s_pendingOpenLimit)
            return;
        if (!pending.acceptedSide || pending.closing)
            continue;
        // Marked at once, not when the Close job runs, so that another accept in between does not
        // count or close it again.
        pending.closing = true;
        --waiting;
        queue_.Push(new TPSocketJob(TPSocketJob::Close, pending.socket, serial));
    }
}

bool TPProcessor::IsPending(const TPSocket& socket) const
{
    Pending found{};
    return pending_.Find(socket.serial, found);
}

void TPProcessor::Sweep()
{
    const std::uint32_t now = GetTickCount();
    lastSweep_ = now;
    // Collected first and removed after the loop, so that pending_ does not change while it is
    // being walked.
    std::vector<std::uint64_t> gone;
    for (const auto& [serial, pending] : pending_) {
        if (!queue_.IsLive(serial))
            gone.push_back(serial);
        else if (now - pending.startTick > s_openTimeoutMs)
            queue_.Push(new TPSocketJob(TPSocketJob::Close, pending.socket, serial));
    }
    for (const std::uint64_t serial : gone)
        pending_.Remove(serial);
}

// Clears up after the loop has ended: sockets of accepted connections go with their temporary
// channels, while client sockets stay with their owners.
void TPProcessor::Finish()
{
    // Connections taken just before the stop are waiting too.
    while (TPSocketJob* job = queue_.Pop()) {
        // Without an entry in pending_ an accepted connection would be missed below and its
        // temporary channel would leak. Other jobs are discarded, including a Close that
        // AddPending may queue here.
        if (job->kind == TPSocketJob::Accepted && queue_.Claim(job->socket, job->serial)) {
            AddPending(*job->socket);
            queue_.ReleaseClaims();
        }
        delete job;
    }
    // The channels are deleted only after the claims are released and pending_ is empty, so no
    // entry is left pointing at a deleted socket.
    std::vector<NetworkChannel*> temporaries;
    for (const auto& [serial, pending] : pending_) {
        if (queue_.Claim(pending.socket, serial)) {
            if (pending.socket->acceptedSide)
                temporaries.push_back(pending.socket->owner);
            queue_.ReleaseClaims();
        }
    }
    pending_.RemoveAll();
    for (NetworkChannel* temporary : temporaries)
        delete temporary;
}

}  // namespace ctl
