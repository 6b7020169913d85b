#include "testbed/gatekeeper/GatekeeperDouble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ctl/SOCKET_INFO.h"
#include "testbed/gatekeeper/LoopbackListening.h"
#include "GatekeeperSession.h"

namespace testbed {

// The listening channel: each connection it is told of becomes a session.
class GatekeeperDouble::Listener : public ctl::NetworkChannel {
public:
    explicit Listener(GatekeeperDouble& server) : server_(server) {}
    ~Listener() override { Close(); }

    void OnAccept(std::int32_t error) override
    {
        if (error != 0)
            return;
        auto session = std::make_unique<GatekeeperSession>(server_);
        if (!Accept(*session))
            return;
        std::lock_guard<std::recursive_mutex> guard(server_.lock_);
        server_.sessions_.push_back(std::move(session));
        server_.changed_.notify_all();
    }

private:
    GatekeeperDouble& server_;
};

namespace {


}  // namespace

GatekeeperDouble::GatekeeperDouble(GatekeeperScenario scenario) : scenario_(std::move(scenario)) {}

GatekeeperDouble::~GatekeeperDouble()
{
    // No new session after the listener is gone; then every session closes
    // before it is destroyed, so no handler runs on a half-destroyed double.
    listener_.reset();
    std::vector<std::unique_ptr<GatekeeperSession>> sessions;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        sessions.swap(sessions_);
    }
    for (auto& session : sessions)
        session->Close();
}

void GatekeeperDouble::Start(std::uint16_t tunnelChannel)
{
    ctl::SOCKET_INFO description = LoopbackListening(tunnelChannel);
    listener_ = std::make_unique<Listener>(*this);
    listener_->Listen(description);
    port_ = tunnelChannel > 0 ? description.tunnelPort : description.localPort;
}

std::vector<GatekeeperDouble::Received> GatekeeperDouble::Messages()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return messages_;
}

std::vector<GatekeeperDouble::Check> GatekeeperDouble::Checks()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return checks_;
}

std::size_t GatekeeperDouble::Connections()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return sessions_.size();
}

std::size_t GatekeeperDouble::Closes()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return closes_;
}

bool GatekeeperDouble::WaitUntil(const std::function<bool(GatekeeperDouble&)>& condition,
                                 std::chrono::milliseconds limit)
{
    std::unique_lock<std::recursive_mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return condition(*this); });
}

void GatekeeperDouble::Record(Received message)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        messages_.push_back(std::move(message));
    }
    changed_.notify_all();
}

void GatekeeperDouble::RecordClose()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        ++closes_;
    }
    changed_.notify_all();
}

void GatekeeperDouble::Record(const Check& check)
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        checks_.push_back(check);
    }
    changed_.notify_all();
}

}  // namespace testbed
