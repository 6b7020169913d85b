// Shares the desktop of its X display with viewers that connect over
// loopback TCP: each accepted connection becomes a capture connection of the
// process's one CaptureInterface. Driven by line commands on standard input,
// it reports its events as lines on standard output.
//
// usage: glimra_sharer_host [--bandwidth BITS] [--allow-control] [--no-hooks]
//                           [--name NAME] [--trace]
// Commands: "allow 0|1", "bandwidth BITS", "close" (closes every viewer's
// connection), "quit" (or the end of input).
// Events: "listening PORT", "started", "approved BITS", "connected HANDLE",
// with --trace "received HANDLE TOTAL" (bytes from the viewer) and
// "transmitted HANDLE TOTAL" (bytes to it, counted over all viewers),
// "dropped HANDLE" (the library dropped the viewer for a newer one, whose
// connection is then shut), "disconnected HANDLE",
// "interface closed", "stopped".

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "glimra/hosts/HostSupport.h"
#include "glimra/capture/SystemVersion.h"
#include "glimra/interface/CaptureInterface.h"
#include "glimra/threads/JobQueue.h"

namespace glimra::hosts {
namespace {

class SharerHost : public CaptureInterface {
public:
    SharerHost(HostLoop& loop, bool trace) : loop_(loop), trace_(trace) {}
    ~SharerHost() override { Stop(); }

    long TransmitData(unsigned long handle, const void* data, unsigned long length) override
    {
        std::lock_guard guard(lock_);
        auto found = sockets_.find(handle);
        if (found == sockets_.end()) return -1;
        // Told before the bytes leave, so that a reader of the viewer's window
        // has the count when it sees them.
        if (trace_) Say("transmitted " + std::to_string(handle) + " " + std::to_string(transmitted_ += length));
        if (!WriteAll(found->second, data, length)) return -1;
        return static_cast<long>(length);
    }
    void OnBandwidthApproved(unsigned long bitsPerSecond) override { Say("approved " + std::to_string(bitsPerSecond)); }
    // The library dropped the viewer for a newer one: its connection ends, so
    // that the viewer stops as at a close; the loop then sees the end and
    // unregisters the handle.
    void OnCaptureConnectionDropped(unsigned long handle) override
    {
        Say("dropped " + std::to_string(handle));
        std::lock_guard guard(lock_);
        auto found = sockets_.find(handle);
        if (found != sockets_.end()) shutdown(found->second, SHUT_RDWR);
    }
    void OnCaptureStarted() override { Say("started"); }
    void OnInterfaceClosed() override
    {
        Say("interface closed");
        loop_.Quit();
    }

    void Accept(int listener)
    {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        unsigned long handle = 0;
        {
            // The greeting may reach TransmitData before the registration
            // returns the handle: the sender waits here until it is known.
            std::lock_guard guard(lock_);
            handle = RegisterCaptureConnection();
            if (handle != 0) sockets_[handle] = fd;
        }
        if (handle == 0) {
            close(fd);
            return;
        }
        Say("connected " + std::to_string(handle));
        auto total = std::make_shared<unsigned long>(0);
        loop_.Watch(fd, [this, fd, handle, total] {
            char buffer[65536];
            const ssize_t count = read(fd, buffer, sizeof buffer);
            if (count > 0) {
                ProcessMessage(handle, buffer, static_cast<unsigned long>(count));
                *total += static_cast<unsigned long>(count);
                if (trace_) Say("received " + std::to_string(handle) + " " + std::to_string(*total));
                return;
            }
            Drop(handle, fd);
        });
    }

    // The peer closed or the socket failed: the library forgets the viewer.
    void Drop(unsigned long handle, int fd)
    {
        loop_.Unwatch(fd);
        UnregisterCaptureConnection(handle);
        {
            std::lock_guard guard(lock_);
            sockets_.erase(handle);
            close(fd);
        }
        Say("disconnected " + std::to_string(handle));
    }

    // Shuts every socket; the loop then sees their ends and drops them.
    void CloseAll()
    {
        std::lock_guard guard(lock_);
        for (const auto& [handle, fd] : sockets_) shutdown(fd, SHUT_RDWR);
    }

private:
    HostLoop& loop_;
    const bool trace_;
    std::mutex lock_;
    std::map<unsigned long, int> sockets_;
    unsigned long long transmitted_ = 0;
};

int Run(int argc, char** argv)
{
    unsigned long bandwidth = 1000000000;
    bool allow = false, trace = false;
    std::string name;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool valued = i + 1 < argc;
        if (option == "--bandwidth" && valued) bandwidth = std::strtoul(argv[++i], nullptr, 10);
        else if (option == "--name" && valued) name = argv[++i];
        else if (option == "--allow-control") allow = true;
        else if (option == "--no-hooks") UseHooksFlag() = false;
        else if (option == "--trace") trace = true;
        else {
            Say("usage: glimra_sharer_host [--bandwidth BITS] [--allow-control] [--no-hooks] [--name NAME] [--trace]");
            return 2;
        }
    }
    std::uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    if (listener < 0) {
        Say("error: no listening socket");
        return 1;
    }

    HostLoop loop;
    SharerHost host(loop, trace);
    if (!name.empty()) host.SetName(name.c_str());
    host.AllowContrl(allow);
    host.Start();
    // The queue takes jobs only once the sender thread runs; a maximum given
    // before would be dropped. The sender starts within moments of Start.
    for (int waited = 0; !JobQueue::Instance().IsRunning() && waited < 10000; ++waited) usleep(1000);
    host.SetMaxBandwidth(bandwidth);
    loop.Watch(listener, [&] { host.Accept(listener); });
    loop.OnCommand([&](const std::string& line) {
        if (line == "allow 1" || line == "allow 0") host.AllowContrl(line == "allow 1");
        else if (line.rfind("bandwidth ", 0) == 0) host.SetMaxBandwidth(std::strtoul(line.c_str() + 10, nullptr, 10));
        else if (line == "close") host.CloseAll();
        else if (line == "quit") loop.Quit();
        else Say("error: unknown command " + line);
    });
    Say("listening " + std::to_string(port));
    loop.Run();
    host.CloseAll();
    host.Stop();
    close(listener);
    Say("stopped");
    return 0;
}

}  // namespace
}  // namespace glimra::hosts

int main(int argc, char** argv)
{
    return glimra::hosts::RunReporting(glimra::hosts::Run, argc, argv);
}
