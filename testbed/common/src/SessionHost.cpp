#include "testbed/common/SessionHost.h"

#include "ctl/SOCKET_INFO.h"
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

void SessionHost::Start(std::uint16_t tunnelChannel)
{
    ctl::SOCKET_INFO description = LoopbackListening(tunnelChannel);
    listener_ = std::make_unique<Listener>(*this);
    listener_->Listen(description);
    port_ = tunnelChannel > 0 ? description.tunnelPort : description.localPort;
}

void SessionHost::Stop()
{
    listener_.reset();
    std::vector<std::unique_ptr<ctl::NetworkChannel>> sessions;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        sessions.swap(sessions_);
    }
    for (auto& session : sessions)
        session->Close();
}

std::size_t SessionHost::Connections()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return sessions_.size();
}

std::size_t SessionHost::Closes()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return closes_;
}

void SessionHost::RecordClose()
{
    Update([this] { ++closes_; });
}

bool SessionHost::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    std::unique_lock<std::recursive_mutex> guard(lock_);
    return changed_.wait_for(guard, limit, condition);
}

}  // namespace testbed
