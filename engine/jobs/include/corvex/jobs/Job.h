#pragma once

#include <cstdint>

#include "ctl/String.h"

namespace ctl {
class XMLDocument;
}

namespace corvex {

class ProcessJob;
class ShellConnection;

// One unit of work for a connection's worker. Everything that concerns a
// connection (socket events, requests, answers) reaches it as a job on its
// queue, so that it all runs on the connection's own thread, in order.
class Job {
public:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    virtual ~Job() = default;

    virtual void Execute(ProcessJob& worker) = 0;
    // Whether the worker deletes the job after running it. The singletons carry
    // no data and sit in many queues at once, so they are never deleted.
    virtual bool IsDisposable() const = 0;
    // Whether the job still runs when a CloseJob ahead of it ends the worker;
    // every other job behind a close is dropped.
    virtual bool RunsAtClose() const { return false; }
};

// The result of a connect (0 = connected).
class ConnectJob : public Job {
public:
    explicit ConnectJob(std::int32_t error) : error_(error) {}
    void Execute(ProcessJob& worker) override;
    bool IsDisposable() const override { return true; }

private:
    std::int32_t error_;
};

// Hands a connection of the shell to the worker, which stops and deletes it.
// It runs even behind a close: nobody else would ever end the connection.
class DeleteConnectionJob : public Job {
public:
    explicit DeleteConnectionJob(ShellConnection* connection) : connection_(connection) {}
    void Execute(ProcessJob& worker) override;
    bool IsDisposable() const override { return true; }
    bool RunsAtClose() const override { return true; }

private:
    ShellConnection* connection_;
};

// Stops the worker: OnStop, then every job still queued is taken off; those
// that run at a close run, the others are dropped (the disposable ones
// deleted), and the loop ends.
class CloseJob : public Job {
public:
    static CloseJob& Instance();
    void Execute(ProcessJob& worker) override;
    bool IsDisposable() const override { return false; }
};

// The peer closed or a transfer failed.
class DisconnectJob : public Job {
public:
    static DisconnectJob& Instance();
    void Execute(ProcessJob& worker) override;
    bool IsDisposable() const override { return false; }
};

// Data can be read.
class ReceiveJob : public Job {
public:
    static ReceiveJob& Instance();
    void Execute(ProcessJob& worker) override;
    bool IsDisposable() const override { return false; }
};

// Opens the connection's socket to a server (the queue-server channel).
class EstablishConnectionJob : public Job {
public:
    EstablishConnectionJob(const ctl::String& host, std::uint16_t port, std::uint16_t secondPort)
        : host_(host), port_(port), secondPort_(secondPort)
    {
    }
    void Execute(ProcessJob& worker) override;
    bool IsDisposable() const override { return true; }

private:
    ctl::String host_;
    std::uint16_t port_;
    std::uint16_t secondPort_;
};

// A directory page to fetch for a request document (the web worker). The job
// owns the document until it runs.
class WebRequestJob : public Job {
public:
    WebRequestJob(std::int32_t page, const ctl::String& query, ctl::XMLDocument* request);
    ~WebRequestJob() override;
    void Execute(ProcessJob& worker) override;
    bool IsDisposable() const override { return true; }

private:
    std::int32_t page_;
    ctl::String query_;
    ctl::XMLDocument* request_;
};

// A request document for the connection to send. The job owns the document
// until it runs, so a job dropped by a close frees it.
class XMLJob : public Job {
public:
    explicit XMLJob(ctl::XMLDocument* request) : request_(request) {}
    ~XMLJob() override;
    void Execute(ProcessJob& worker) override;
    bool IsDisposable() const override { return true; }

private:
    ctl::XMLDocument* request_;
};

}  // namespace corvex
