#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "ctl/Event.h"
#include "ctl/NetworkChannel.h"
#include "ctl/String.h"
#include "corvex/jobs/JobQueue.h"

namespace ctl {
class XMLDocument;
}

namespace corvex {

class ShellConnection;

// A connection of the engine to a peer, or a worker without a socket: its own
// job queue and its own worker thread, which runs every job of the connection
// in order. Socket events, requests and answers all arrive as jobs, so the
// On... operations of one connection never run at the same time and derived
// classes need no lock for the state only they touch.
//
// The constructor starts the worker. Nobody deletes a connection from outside:
// its worker deletes it after running the CloseJob.
class NetworkConnection {
public:
    explicit NetworkConnection(ctl::NetworkChannel* channel = nullptr);
    NetworkConnection(const NetworkConnection&) = delete;
    NetworkConnection& operator=(const NetworkConnection&) = delete;

    virtual void OnReceive() = 0;
    // Called by the channel on the socket layer's thread: queue the work.
    virtual void NotifyReceive();
    virtual void OnConnected(std::int32_t error) = 0;
    virtual void NotifyConnected(std::int32_t error);
    virtual void OnDisconnected() = 0;
    virtual void NotifyDisconnected();
    // Releases the channel (see ReleaseChannel).
    virtual ~NetworkConnection();
    virtual void OnStop() = 0;
    virtual void OnSignal() = 0;
    virtual void OnWebRequest(std::int32_t page, const ctl::String& query, ctl::XMLDocument* request) = 0;
    virtual void OnDeleteConnection(ShellConnection* connection) = 0;
    virtual void OnXmlRequest(ctl::XMLDocument* request) = 0;
    virtual void OnEstablishConnection(const ctl::String& host, std::uint16_t port, std::uint16_t secondPort) = 0;
    virtual void OnIdle() {}
    // Milliseconds the worker waits for a job or the signal before OnIdle; -1
    // waits without limit. Asked before every wait.
    virtual std::int32_t GetIdleTimeout() { return -1; }
    // Sends every byte; the count sent, or 0 after a failure (which also
    // queues a disconnect).
    virtual std::int32_t Send(const void* bytes, std::uint32_t length);
    // One read of what has arrived; the count read, or 0 after a failure.
    virtual std::int32_t Receive(void* buffer, std::uint32_t length);

    // Replaces the channel with a new socket adapter and connects it: a direct
    // TCP connection to host:port, or, with a tunnel channel above 0, that
    // channel of the TP tunnel on host:port (datagram-wished when the flag is
    // set). The outcome arrives later as OnConnected.
    void Connect(const ctl::String& host, std::uint16_t port, std::uint16_t tunnelChannel, bool datagram);
    // Stops the channel's events reaching this connection and shuts its socket
    // down both ways.
    void Disconnect();
    // Detaches the channel, closes its socket and deletes it. Run on the
    // connection's worker (or by whoever owns a connection without one), never
    // on a watch thread: the close waits until the socket's watcher has left
    // every handler of the channel, so no handler still holds this connection
    // once it returns. The worker runs it before it deletes the connection.
    void ReleaseChannel();
    // Lets the worker wait for this connection's bytes on its socket itself,
    // together with its jobs, instead of the socket layer's watch thread
    // reporting each read to it as a ReceiveJob: no hand-off and re-arm per
    // read. The worker then runs OnReceive when the socket is readable, and
    // the channel's OnClose once the stream has ended with nothing left to
    // read; a queued job always goes first. Only a direct socket with a
    // worker can; false otherwise, and reads go on as before. Called on the
    // worker once connected; such a connection is never connected again.
    bool ReadOnWorker();
    // For the worker: the descriptor it polls; -1 while reads come as jobs.
    int WorkerReadDescriptor() const { return workerRead_.load(); }
    // For the worker: its descriptor was polled ready with these events.
    void OnWorkerReadable(short revents);
    // Whether the constructor could start the worker thread. Without one the
    // connection belongs to whoever made it, who deletes it.
    bool HasWorker() const { return hasWorker_; }

    // While one lives, the connections constructed on its thread start no
    // worker: their maker runs their jobs on its own thread, through a
    // ProcessJob that is never started (RunQueued), and deletes them after the
    // close. For fuzzers and tests that drive a connection's handlers without
    // a thread and its hand-offs per connection.
    class WithoutWorkers {
    public:
        WithoutWorkers();
        ~WithoutWorkers();
        WithoutWorkers(const WithoutWorkers&) = delete;
        WithoutWorkers& operator=(const WithoutWorkers&) = delete;
    };

    JobQueue& Queue() { return queue_; }
    ctl::Event& SignalEvent() { return signal_; }
    ctl::NetworkChannel* Channel() { return channel_.get(); }

protected:
    // Reports a failed transfer and queues the disconnect.
    void TransferFailed(const char* where);
    // Runs one transfer on the channel; a failure is reported (with the text
    // given when it is not a network error) and turned into a disconnect, and
    // the transfer then counts 0 bytes.
    std::int32_t Guarded(const char* where, const std::function<std::int32_t()>& transfer);
    // Sends every byte on the channel, each wait on the event given.
    std::int32_t SendAll(const void* bytes, std::uint32_t length, ctl::Event& event);

    std::unique_ptr<ctl::NetworkChannel> channel_;
    JobQueue queue_;
    // Waited on by the channel's sends and receives.
    ctl::Event io_;
    // Set by derived classes to wake their worker (OnSignal).
    ctl::Event signal_;

private:
    bool hasWorker_ = false;
    // Set by ReadOnWorker, cleared on the worker before the socket closes.
    std::atomic<int> workerRead_{-1};
};

}  // namespace corvex
