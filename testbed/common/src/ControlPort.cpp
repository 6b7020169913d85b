#include "testbed/common/ControlPort.h"

#include <cstdio>
#include <exception>

#include "ctl/Exception.h"

namespace testbed {

// One connection of the control port: lines in, one reply line out for each.
class ControlPort::Session : public DoubleSession {
public:
    Session(SessionHost& host, const Handler& handler) : DoubleSession(host), handler_(handler) {}
    ~Session() override { Close(); }

    void OnReceive(std::int32_t) override
    {
        try {
            char area[1024];
            const std::int32_t count = Receive(area, sizeof area, &io_);
            if (count <= 0)
                return;
            pending_.append(area, static_cast<std::size_t>(count));
            for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                const std::string reply = handler_(line) + "\n";
                SendBytes(reply.data(), static_cast<std::uint32_t>(reply.size()));
            }
            // A line never ends: the peer is not speaking the control language.
            if (pending_.size() > 4096)
                CloseConnection();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "control connection: %s\n", error.what());
            CloseConnection();
        }
    }

private:
    const Handler& handler_;
    std::string pending_;
};

ControlPort::ControlPort(Handler handler)
    : handler_(std::move(handler)), host_([this] { return std::make_unique<Session>(host_, handler_); })
{
}

ControlPort::~ControlPort()
{
    Stop();
}

void ControlPort::Start(std::uint16_t port)
{
    host_.Start(0, port);
}

void ControlPort::Stop()
{
    host_.Stop();
}

}  // namespace testbed
