#pragma once

#include <set>
#include <string>

#include "ctl/Thread.h"
#include "platform/msgloop/Message.h"

namespace glimra {

class CaptureInterface;
class SharerWork;

// The sharer thread of a sharing run: runs the sharing server and takes its
// orders as thread messages.
class ServerWrapper : public ctl::Thread {
public:
    ServerWrapper(CaptureInterface& capture, std::string desktopName);

    const std::string& Name() const { return name_; }

protected:
    void OnStart() override;
    void Run() override;
    void OnStop() override;

private:
    void RunLoop(SharerWork& work);
    void Handle(SharerWork& work, const platform::msgloop::Message& message);

    CaptureInterface& capture_;
    std::string name_;
    // Every handle whose connection was opened. Registration posts its message
    // again until it is acknowledged, and handles are never reused, so a
    // handle seen once is never opened a second time.
    std::set<unsigned long> added_;
};

}  // namespace glimra
