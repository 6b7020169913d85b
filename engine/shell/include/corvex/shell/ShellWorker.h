#pragma once

#include "corvex/jobs/NetworkConnection.h"

namespace corvex {

class CorvexShell;

// The shell's socket-less worker: the thread on which the shell's connections
// are stopped and deleted. It registers itself with the shell when it runs its
// first ConnectJob, deregisters itself when it stops (connection deletes queued
// behind the close still run), and tells the shell when it is deleted, after
// which it no longer touches the shell.
class ShellWorker : public NetworkConnection {
public:
    explicit ShellWorker(CorvexShell& shell) : shell_(shell) {}
    ~ShellWorker() override;

    void OnConnected(std::int32_t error) override;
    void OnStop() override;
    void OnDeleteConnection(ShellConnection* connection) override;
    void OnXmlRequest(ctl::XMLDocument* request) override;
    void OnReceive() override {}
    void OnDisconnected() override {}
    void OnSignal() override {}
    void OnWebRequest(std::int32_t, const ctl::String&, ctl::XMLDocument* request) override;
    void OnEstablishConnection(const ctl::String&, std::uint16_t, std::uint16_t) override {}

private:
    CorvexShell& shell_;
};

}  // namespace corvex
