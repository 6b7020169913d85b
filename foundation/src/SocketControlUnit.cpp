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

void Signal(int eventFd)
{
    const std::uint64_t one = 1;
    while (::write(eventFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Drain(int eventFd)
{
    std::uint64_t count = 0;
    while (::read(eventFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

constexpr int StopRetryMs = 200;

}  // namespace

SocketControlUnit::SocketControlUnit()
{
    for (std::uint16_t slot = 0; slot < Slots; ++slot)
        m_channels.Add(nullptr);
    m_controlEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_stoppedEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_controlEvent < 0 || m_stoppedEvent < 0)
        return;
    auto* watcher = new SocketWatchThread(*this);
    m_watcherStarted = watcher->Start() != 0;
    if (!m_watcherStarted)
        delete watcher;
}

SocketControlUnit::~SocketControlUnit()
{
    Stop();
    // The channels belong to their users.
    if (m_controlEvent >= 0)
        ::close(m_controlEvent);
    if (m_stoppedEvent >= 0)
        ::close(m_stoppedEvent);
}

void SocketControlUnit::Stop()
{
    if (!m_watcherStarted)
        return;
    for (;;) {
        {
            ScopedLock<CriticalSection> lock(m_lock);
            if (m_stopped)
                break;
            m_stopRequest = true;
        }
        Signal(m_controlEvent);
        // A watcher busy in a handler hears the request when it comes back.
        pollfd stopped{m_stoppedEvent, POLLIN, 0};
        ::poll(&stopped, 1, StopRetryMs);
    }
    m_watcherStarted = false;
}

void SocketControlUnit::Add(NetworkChannel& channel, std::uint16_t slot)
{
    {
        ScopedLock<CriticalSection> lock(m_lock);
        m_channels[slot] = &channel;
        ++m_generations[slot];
        ++m_liveSockets;
    }
    Wake();
}

bool SocketControlUnit::Remove(std::uint16_t slot, NetworkChannel& channel)
{
    {
        ScopedLock<CriticalSection> lock(m_lock);
        if (slot == 0 || slot >= Slots || m_channels[slot] != &channel)
            return false;
        m_channels[slot] = nullptr;
        ++m_generations[slot];
        if (m_liveSockets > 0)
            --m_liveSockets;
    }
    // Taking the slot waited for the handlers that run under the unit's lock;
    // OnAccept runs without it.
    Barrier(channel);
    Wake();
    return true;
}

void SocketControlUnit::Barrier(const NetworkChannel& channel)
{
    if (t_watchedUnit == this)
        return;
    std::unique_lock<std::mutex> lock(m_busyLock);
    m_busyDone.wait(lock, [&] { return m_busy != &channel; });
}

void SocketControlUnit::SetBusy(const NetworkChannel* channel)
{
    {
        std::lock_guard<std::mutex> lock(m_busyLock);
        m_busy = channel;
    }
    if (!channel)
        m_busyDone.notify_all();
}

void SocketControlUnit::Wake()
{
    // The watcher looks at every slot afresh after each dispatch anyway.
    if (t_watchedUnit != this && m_controlEvent >= 0)
        Signal(m_controlEvent);
}

std::uint16_t SocketControlUnit::LiveSockets()
{
    ScopedLock<CriticalSection> lock(m_lock);
    return m_liveSockets;
}

void SocketControlUnit::MarkStopped()
{
    ScopedLock<CriticalSection> lock(m_lock);
    m_stopped = true;
    // Written under the lock: once the destructor sees the mark, the watcher no
    // longer touches the unit.
    Signal(m_stoppedEvent);
}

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
        waits.assign(1, pollfd{m_controlEvent, POLLIN, 0});
        watched.clear();
        pending.clear();
        // Until the first deferred accept is due; -1: nothing is deferred.
        int deferredMs = -1;
        {
            ScopedLock<CriticalSection> lock(m_lock);
            if (m_stopRequest)
                break;
            for (std::uint16_t slot = 1; slot < Slots; ++slot) {
                NetworkChannel* channel = m_channels[slot];
                auto* socket = channel ? dynamic_cast<Socket*>(channel->socket.get()) : nullptr;
                if (!socket)
                    continue;
                if (const int left = socket->readiness.ResumeDeferred(); left >= 0)
                    deferredMs = deferredMs < 0 || left < deferredMs ? left : deferredMs;
                if (socket->readiness.HasPending()) {
                    pending.push_back({slot, m_generations[slot]});
                } else if (const short events = socket->readiness.PollEvents(); events && socket->handle >= 0) {
                    waits.push_back(pollfd{socket->handle, events, 0});
                    watched.push_back({slot, m_generations[slot]});
                }
            }
        }
        const int ready = ::poll(waits.data(), waits.size(), pending.empty() ? deferredMs : 0);
        if (ready < 0)
            continue;
        if (waits[0].revents)
            Drain(m_controlEvent);
        for (const Watched& entry : pending)
            Dispatch(entry.slot, entry.generation, 0);
        for (std::size_t i = 0; ready > 0 && i < watched.size(); ++i)
            if (waits[i + 1].revents)
                Dispatch(watched[i].slot, watched[i].generation, waits[i + 1].revents);
    }
    t_watchedUnit = nullptr;
}

bool SocketControlUnit::Holds(std::uint16_t slot, std::uint32_t generation, NetworkChannel* channel,
                              const void* socket)
{
    return m_generations[slot] == generation && m_channels[slot] == channel && channel->socket.get() == socket;
}

// Hands the slot's events on in a fixed order: connect (once per connect),
// accept, read, write, close. A handler may close or replace the socket; the
// events after that are dropped. A handler that throws is reported and its
// socket closed.
void SocketControlUnit::Dispatch(std::uint16_t slot, std::uint32_t generation, short revents)
{
    ScopedLock<CriticalSection> lock(m_lock);
    NetworkChannel* const channel = m_channels[slot];
    if (!channel || m_generations[slot] != generation)
        return;
    auto* const socket = dynamic_cast<Socket*>(channel->socket.get());
    if (!socket)
        return;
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

    const auto run = [&](const char* where, bool unlocked, auto handler) {
        if (unlocked)
            m_lock.Leave();
        const auto failure = detail::Attempt(where, handler);
        if (unlocked)
            m_lock.Enter();
        if (!failure)
            return;
        if (Holds(slot, generation, channel, socket))
            socket->Close();
        detail::Publish(*failure);
    };
    if ((events.occurred & SocketReadiness::Connect) && !channel->connectReported) {
        channel->connectReported = true;
        run("Socket handler OnConnect", false, [&] { socket->OnConnect(events.connectError); });
    }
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
