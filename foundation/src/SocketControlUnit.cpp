/*
 * Watches the sockets of a fixed table of channels on one thread and calls their handlers. Other
 * threads fill and clear slots under the unit's lock and wake the watcher through an event
 * descriptor. The watcher then builds a new poll list from the table, waits, and dispatches what
 * it finds slot by slot. Each slot carries a generation number that changes whenever it is filled
 * or cleared, so a result gathered for an earlier occupant is dropped. Removing a channel also
 * waits for a handler still running on it, unless the watcher itself is the one removing it.
 */
#include "ctl/SocketControlUnit.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "ctl/NetworkChannel.h"
#include "ctl/Socket.h"
#include "ctl/SocketWatchThread.h"
#include "Guarded.h"

namespace ctl {

namespace {

// The unit whose watcher runs on this thread, if any.
thread_local SocketControlUnit* t_watchedUnit = nullptr;

// Adds one to the event's counter, which makes the descriptor readable. Only an interrupted write
// is repeated: with a non-blocking descriptor a full counter fails at once, and then the event is
// readable anyway.
void Signal(int eventFd)
{
    const std::uint64_t one = 1;
    while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// One read resets the counter to zero, so several wakes that arrived together cost the watcher a
// single round.
void Drain(int eventFd)
{
    std::uint64_t count = 0;
    while (::read(eventFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

// Longest wait, in milliseconds, before Stop looks at the stopped mark and signals again.
constexpr int StopRetryMs = 200;

}  // namespace

SocketControlUnit::SocketControlUnit()
{
    // Every slot exists from the start, so the other methods can index the table directly. Slot 0
    // stays unused: the watcher scans from 1 and Remove refuses 0.
    for (std::uint16_t slot = 0; slot < Slots; ++slot)
        channels_.Add(nullptr);
    controlEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stoppedEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (controlEvent_ < 0 || stoppedEvent_ < 0)
        return;
    // Without a successful start the object is deleted here and Stop has nothing to wait for.
    auto* watcher = new SocketWatchThread(*this);
    watcherStarted_ = watcher->Start() != 0;
    if (!watcherStarted_)
        delete watcher;
}

SocketControlUnit::~SocketControlUnit()
{
    Stop();
    // The channels belong to their users.
    if (controlEvent_ >= 0)
        ::close(controlEvent_);
    if (stoppedEvent_ >= 0)
        ::close(stoppedEvent_);
}

// Returns only once the watcher has marked itself stopped, because the destructor closes the
// descriptors the watcher polls and signals. A second call returns at once.
void SocketControlUnit::Stop()
{
    if (!watcherStarted_)
        return;
    for (;;) {
        {
            ScopedLock<CriticalSection> lock(lock_);
            if (stopped_)
                break;
            stopRequest_ = true;
        }
        Signal(controlEvent_);
        // A watcher busy in a handler hears the request when it comes back.
        pollfd stopped{stoppedEvent_, POLLIN, 0};
        ::poll(&stopped, 1, StopRetryMs);
    }
    watcherStarted_ = false;
}

void SocketControlUnit::Add(NetworkChannel& channel, std::uint16_t slot)
{
    {
        ScopedLock<CriticalSection> lock(lock_);
        channels_[slot] = &channel;
        // Results the watcher collected for this slot before now no longer match. For example, an
        // entry noted at generation 4 is dropped after a Remove (5) and an Add (6).
        ++generations_[slot];
        ++liveSockets_;
    }
    // The watcher may be asleep in a poll whose list was built without this channel.
    Wake();
}

bool SocketControlUnit::Remove(std::uint16_t slot, NetworkChannel& channel)
{
    {
        ScopedLock<CriticalSection> lock(lock_);
        // Comparing the channel keeps a late or repeated removal from clearing a slot that now
        // belongs to another one.
        if (slot == 0 || slot >= Slots || channels_[slot] != &channel)
            return false;
        channels_[slot] = nullptr;
        ++generations_[slot];
        if (liveSockets_ > 0)
            --liveSockets_;
    }
    // Taking the slot waited for the handlers that run under the unit's lock;
    // OnAccept runs without it.
    Barrier(channel);
    Wake();
    return true;
}

// Waits until the watcher is no longer busy with this channel. The caller must have let go of the
// unit's lock taken in Remove: after OnAccept the watcher needs that lock again before it can
// clear the busy mark. On the watch thread it returns at once, since a handler removing its own
// channel would otherwise wait for itself.
void SocketControlUnit::Barrier(const NetworkChannel& channel)
{
    if (t_watchedUnit == this)
        return;
    std::unique_lock<std::mutex> lock(busyLock_);
    busyDone_.wait(lock, [&] { return busy_ != &channel; });
}

void SocketControlUnit::SetBusy(const NetworkChannel* channel)
{
    {
        std::lock_guard<std::mutex> lock(busyLock_);
        busy_ = channel;
    }
    // Waiters are woken only when the mark is cleared, which happens at the end of every dispatch
    // that set it.
    if (!channel)
        busyDone_.notify_all();
}

void SocketControlUnit::Wake()
{
    // The watcher looks at every slot afresh after each dispatch anyway.
    if (t_watchedUnit != this && controlEvent_ >= 0)
        Signal(controlEvent_);
}

std::uint16_t SocketControlUnit::LiveSockets()
{
    ScopedLock<CriticalSection> lock(lock_);
    return liveSockets_;
}

void SocketControlUnit::MarkStopped()
{
    ScopedLock<CriticalSection> lock(lock_);
    stopped_ = true;
    // Written under the lock: once the destructor sees the mark, the watcher no
    // longer touches the unit.
    Signal(stoppedEvent_);
}

// Each round rebuilds the poll list from the table, so changes made by handlers or other threads
// take effect in the next one. The loop ends when it finds the stop request set.
void SocketControlUnit::Watch()
{
    t_watchedUnit = this;
    struct Watched {
        std::uint16_t slot;
        std::uint32_t generation;
    };
    std::vector<pollfd> waits;
    std::vector<Watched> watched;
    std::vector<Watched> pending;
    for (;;) {
        // Entry 0 is the control event, so watched[i] always belongs to waits[i + 1].
        waits.assign(1, pollfd{controlEvent_, POLLIN, 0});
        watched.clear();
        pending.clear();
        // Until the first deferred accept is due; -1: nothing is deferred.
        int deferredMs = -1;
        {
            ScopedLock<CriticalSection> lock(lock_);
            if (stopRequest_)
                break;
            for (std::uint16_t slot = 1; slot < Slots; ++slot) {
                NetworkChannel* channel = channels_[slot];
                auto* socket = channel ? dynamic_cast<Socket*>(channel->socket.get()) : nullptr;
                if (!socket)
                    continue;
                // Keeps the shortest remaining time: with 400 and 20 milliseconds left on two
                // sockets, the poll below wakes after 20.
                if (const int left = socket->readiness.ResumeDeferred(); left >= 0)
                    deferredMs = deferredMs < 0 || left < deferredMs ? left : deferredMs;
                if (socket->readiness.HasPending()) {
                    // A socket with an event already pending is not polled in this round; it is
                    // dispatched with no poll flags.
                    pending.push_back({slot, generations_[slot]});
                } else if (const short events = socket->readiness.PollEvents(); events && socket->handle >= 0) {
                    waits.push_back(pollfd{socket->handle, events, 0});
                    watched.push_back({slot, generations_[slot]});
                }
            }
        }
        // With pending events the poll only looks and does not wait, so they are not held up by
        // quiet sockets.
        const int ready = ::poll(waits.data(), waits.size(), pending.empty() ? deferredMs : 0);
        // After a failed poll the revents fields say nothing, so the round starts over; pending
        // events are found again.
        if (ready < 0)
            continue;
        if (waits[0].revents)
            Drain(controlEvent_);
        for (const Watched& entry : pending)
            Dispatch(entry.slot, entry.generation, 0);
        for (std::size_t i = 0; ready > 0 && i < watched.size(); ++i)
            if (waits[i + 1].revents)
                Dispatch(watched[i].slot, watched[i].generation, waits[i + 1].revents);
    }
    t_watchedUnit = nullptr;
}

// Tells whether the slot still has the same occupant with the same socket; call it with the unit's
// lock held. The order of the tests matters: the channel is dereferenced only after the table has
// confirmed it, as a handler may have removed and deleted it.
bool SocketControlUnit::Holds(std::uint16_t slot, std::uint32_t generation, NetworkChannel* channel,
                              const void* socket)
{
    return generations_[slot] == generation && channels_[slot] == channel && channel->socket.get() == socket;
}

// Hands the slot's events on in a fixed order: connect (once per connect),
// accept, read, write, close. A handler may close or replace the socket; the
// events after that are dropped. A handler that throws is reported and its
// socket closed.
void SocketControlUnit::Dispatch(std::uint16_t slot, std::uint32_t generation, short revents)
{
    ScopedLock<CriticalSection> lock(lock_);
    NetworkChannel* const channel = channels_[slot];
    // The lock was free between building the list and this call, so the slot may have changed
    // hands.
    if (!channel || generations_[slot] != generation)
        return;
    auto* const socket = dynamic_cast<Socket*>(channel->socket.get());
    if (!socket)
        return;
    // The guards below unwind in reverse order: the socket leaves its handlers first, then the
    // busy mark is cleared, and the lock is released last.
    SetBusy(channel);
    struct BusyEnd {
        SocketControlUnit& unit;
        ~BusyEnd() { unit.SetBusy(nullptr); }
    } busyEnd{*this};
    const SocketReadiness::Events events = socket->readiness.Take(socket->handle, revents);
    socket->EnterHandlers();
    struct HandlersEnd {
        SocketControlUnit& unit;
        std::uint16_t slot;
        std::uint32_t generation;
        NetworkChannel* channel;
        Socket* socket;
        // A socket closed by its handlers has left them already.
        ~HandlersEnd()
        {
            if (unit.Holds(slot, generation, channel, socket))
                socket->LeaveHandlers();
        }
    } handlersEnd{*this, slot, generation, channel, socket};

    // Runs one handler, giving up the unit's lock around it when asked. The lock is taken back
    // before the outcome is examined, because Holds reads the table.
    const auto run = [&](const char* where, bool unlocked, auto handler) {
        if (unlocked)
            lock_.Leave();
        const auto failure = detail::Attempt(where, handler);
        if (unlocked)
            lock_.Enter();
        if (!failure)
            return;
        // The failing handler may already have closed or replaced its socket, so the pointer is
        // used only if it still holds.
        if (Holds(slot, generation, channel, socket))
            socket->Close();
        detail::Publish(*failure);
    };
    if ((events.occurred & SocketReadiness::Connect) && !channel->connectReported) {
        // Socket::Connect sets the same flag when it reports a failed registration itself, so one
        // attempt is not reported twice.
        channel->connectReported = true;
        run("Socket handler OnConnect", false, [&] { socket->OnConnect(events.connectError); });
    }
    // While this handler runs other threads can add and remove channels; during the others they
    // wait for the lock.
    if ((events.occurred & SocketReadiness::Accept) && Holds(slot, generation, channel, socket))
        run("Socket handler OnAccept", true, [&] { socket->OnAccept(events.acceptError); });
    if ((events.occurred & SocketReadiness::Read) && Holds(slot, generation, channel, socket))
        run("Socket handler OnReceive", false, [&] { socket->OnReceive(events.readError); });
    if ((events.occurred & SocketReadiness::Write) && Holds(slot, generation, channel, socket))
        run("Socket handler OnSend", false, [&] { socket->OnSend(events.writeError); });
    if ((events.occurred & SocketReadiness::Close) && Holds(slot, generation, channel, socket))
        run("Socket handler OnClose", false, [&] { socket->OnClose(events.closeError); });
}

}  // namespace ctl
