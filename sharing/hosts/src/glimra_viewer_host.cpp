// Views a sharer host's desktop: the process's one DisplayInterface connects
// to the sharer's loopback port and shows the viewer window on this process's
// X display. Driven by line commands on standard input, it reports its events
// as lines on standard output.
//
// usage: glimra_viewer_host --connect PORT [--trace]
// Commands: "close" (ends the viewer, then the connection), "quit" (or the
// end of input).
// Events: "connected", "sent HEX" (with --trace: the bytes of each
// transmission), "connection ended", "viewer closed", "stopped".

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "glimra/hosts/HostSupport.h"
#include "glimra/interface/DisplayInterface.h"

namespace glimra::hosts {
namespace {

class ViewerHost : public DisplayInterface {
public:
    ViewerHost(HostLoop& loop, int fd, bool trace) : loop_(loop), fd_(fd), trace_(trace) {}
    ~ViewerHost() override { Stop(); }

    long TransmitData(unsigned long, const void* data, unsigned long length) override
    {
        if (trace_) Say("sent " + Hex(data, length));
        std::lock_guard guard(lock_);
        if (fd_ < 0 || !WriteAll(fd_, data, length)) return -1;
        return static_cast<long>(length);
    }
    void OnInterfaceClosed() override
    {
        Say("viewer closed");
        loop_.Quit();
    }

    void CloseSocket()
    {
        std::lock_guard guard(lock_);
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    HostLoop& loop_;
    std::mutex lock_;
    int fd_;
    bool trace_;
};

int Run(int argc, char** argv)
{
    long port = -1;
    bool trace = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--connect" && i + 1 < argc) port = std::strtol(argv[++i], nullptr, 10);
        else if (option == "--trace") trace = true;
        else port = -1, i = argc;
    }
    if (port <= 0 || port > 65535) {
        Say("usage: glimra_viewer_host --connect PORT [--trace]");
        return 2;
    }
    const int fd = ConnectToLoopback(static_cast<std::uint16_t>(port));
    if (fd < 0) {
        Say("error: cannot connect");
        return 1;
    }
    Say("connected");

    HostLoop loop;
    ViewerHost host(loop, fd, trace);
    if (!RegisterDisplayInterface(&host) || !host.Start()) {
        Say("error: the viewer did not start");
        host.CloseSocket();
        return 1;
    }
    loop.Watch(fd, [&] {
        char buffer[65536];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) {
            host.ProcessMessage(host.GetHandle(), buffer, static_cast<unsigned long>(count));
            return;
        }
        Say("connection ended");
        loop.Unwatch(fd);
        host.Stop();
        loop.Quit();
    });
    loop.OnCommand([&](const std::string& line) {
        if (line == "close" || line == "quit") loop.Quit();
        else Say("error: unknown command " + line);
    });
    loop.Run();
    // The viewer ends first, so that nothing more is sent; then the sharer
    // learns the end from the closed connection.
    host.Stop();
    host.CloseSocket();
    UnregisterDisplayInterface(&host);
    Say("stopped");
    return 0;
}

}  // namespace
}  // namespace glimra::hosts

int main(int argc, char** argv)
{
    return glimra::hosts::RunReporting(glimra::hosts::Run, argc, argv);
}
