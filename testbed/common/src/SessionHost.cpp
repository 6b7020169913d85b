#include "testbed/common/SessionHost.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdio>
#include <exception>

#include "ctl/SOCKET_INFO.h"
#include "ctl/Socket.h"
#include "testbed/common/DoubleSession.h"
#include "testbed/common/LoopbackListening.h"

namespace testbed {

// The listening channel: each connection it is told of becomes a session.
class SessionHost::Listener : public ctl::NetworkChannel {
public:
    explicit Listener(SessionHost& host) : host_(host) {}
    ~Listener() override { Close(); }

    void OnAccept(std::int32_t error) override
    {
        if (error != 0)
            return;
        auto session = host_.makeSession_();
        if (!Accept(*session))
            return;
        std::lock_guard<std::recursive_mutex> guard(host_.lock_);
        host_.sessions_.push_back(std::move(session));
        ++host_.accepted_;
        host_.changed_.notify_all();
    }

private:
    SessionHost& host_;
};

SessionHost::SessionHost(MakeSession makeSession) : makeSession_(std::move(makeSession)) {}

SessionHost::~SessionHost()
{
    Stop();
}

void SessionHost::Start(std::uint16_t tunnelChannel, std::uint16_t port)
{
    ctl::SOCKET_INFO description = LoopbackListening(tunnelChannel);
    if (tunnelChannel == 0)
        description.port = port;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        stopping_ = false;
    }
    reaper_ = std::thread([this] { Reap(); });
    listener_ = std::make_unique<Listener>(*this);
    try {
        listener_->Listen(description);
    } catch (...) {
        Stop();
        throw;
    }
    // Like the servers it stands in for, a double writes each message as it is
    // ready: with Nagle's rule a small frame would wait behind the last one
    // for the peer's delayed acknowledgement (up to 40 ms). Accepted
    // connections take the option from the listening socket.
    if (auto* socket = dynamic_cast<ctl::Socket*>(listener_->socket.get()); socket && socket->handle >= 0) {
        const int on = 1;
        ::setsockopt(socket->handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    port_ = tunnelChannel > 0 ? description.tunnelPort : description.localPort;
}

void SessionHost::Stop()
{
    listener_.reset();
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (reaper_.joinable())
        reaper_.join();
    std::vector<std::unique_ptr<DoubleSession>> sessions;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        sessions.swap(sessions_);
    }
    for (auto& session : sessions)
        session->Close();
}

void SessionHost::Reap()
{
    std::unique_lock<std::recursive_mutex> guard(lock_);
    while (!stopping_) {
        std::vector<std::unique_ptr<DoubleSession>> ended;
        for (auto& session : sessions_)
            if (session->Ended())
                ended.push_back(std::move(session));
        std::erase(sessions_, nullptr);
        if (ended.empty()) {
            changed_.wait(guard);
            continue;
        }
        // Closed and deleted without the lock: a handler still running may be
        // waiting for it, and the close waits for that handler.
        releasing_ = ended.size();
        guard.unlock();
        try {
            for (auto& session : ended) {
                session->Close();
                session.reset();
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "session host: %s\n", error.what());
        }
        guard.lock();
        releasing_ = 0;
        changed_.notify_all();
        if (released_) {
            guard.unlock();
            released_();
            guard.lock();
        }
    }
}

std::size_t SessionHost::Connections()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return accepted_;
}

std::size_t SessionHost::Closes()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return closes_;
}

std::size_t SessionHost::Sessions()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return sessions_.size() + releasing_;
}

void SessionHost::RecordClose()
{
    Update([this] { ++closes_; });
}

std::size_t SessionHost::DropAll()
{
    std::size_t count = 0;
    ForEach<DoubleSession>([&](DoubleSession& session) {
        if (!session.Ended()) {
            session.CloseConnection();
            ++count;
        }
    });
    return count;
}

void SessionHost::ReleaseHeld()
{
    ForEach<DoubleSession>([](DoubleSession& session) { session.ReleaseHeld(); });
}

bool SessionHost::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    std::unique_lock<std::recursive_mutex> guard(lock_);
    return changed_.wait_for(guard, limit, condition);
}

}  // namespace testbed
