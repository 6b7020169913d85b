#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "testbed/common/SessionHost.h"

namespace testbed {

// A loopback port that takes one-line commands for a running double: each
// line (ending in LF, a CR before it dropped) is handed to the handler on the
// socket layer's thread, and its reply goes back as one line. A line longer
// than 4 KiB ends the connection.
class ControlPort {
public:
    using Handler = std::function<std::string(const std::string& line)>;

    explicit ControlPort(Handler handler);
    ~ControlPort();
    ControlPort(const ControlPort&) = delete;
    ControlPort& operator=(const ControlPort&) = delete;

    // Listens on the loopback port given (0: a free one). Throws
    // ctl::NetworkException when it cannot listen.
    void Start(std::uint16_t port = 0);
    std::uint16_t Port() const { return host_.Port(); }
    // Closes the port and its connections; no handler runs after it.
    void Stop();

private:
    class Session;

    Handler handler_;
    SessionHost host_;
};

}  // namespace testbed
