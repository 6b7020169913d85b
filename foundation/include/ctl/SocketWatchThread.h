#pragma once

#include "ctl/Thread.h"

namespace ctl {

class SocketControlUnit;

// The watcher of one socket unit; deletes itself when the unit stops it.
class SocketWatchThread : public Thread {
public:
    explicit SocketWatchThread(SocketControlUnit& unit) : unit_(unit) {}

protected:
    void Run() override;
    void OnStop() override;

private:
    SocketControlUnit& unit_;
};

}  // namespace ctl
