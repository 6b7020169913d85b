#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "ctl/NetworkAPI.h"
#include "ctl/SOCKET_INFO.h"

namespace ctl {

// One TCP or UDP connection as its user sees it. The user derives from it,
// overrides the event handlers, and connects or listens once; the channel makes
// the socket implementation the description's kind asks for. Handlers run on
// the socket layer's threads, one at a time for a channel; each gets the socket
// error of its event (0 for success). A handler that throws is reported through
// the report centre and the channel's socket closed; the process goes on.
//
// Handlers run under a lock, the contract every handler keeps:
// - One watch thread serves up to 63 channels, and every handler but OnAccept
//   runs under that watch unit's lock, which the socket layer also takes to
//   start or stop watching any channel of the unit (a connect, a listen, an
//   accepted channel's registration, a Close from another thread).
// - So a handler must not block: the other channels of its unit wait meanwhile.
// - And a handler must not wait for a lock that another thread may hold while
//   it connects or closes a channel: that thread waits for the unit's lock,
//   which the handler holds. Work of that kind goes to another thread (a job).
// - OnAccept runs with the unit's lock released, so that it may register the
//   channel it accepts.
//
// Lifetime, the contract every user keeps:
// - A derived channel calls Close in its own destructor. Close, on any thread
//   but the one running the channel's handlers, returns only once no handler of
//   the channel runs any more, even when the socket was closed before (by a
//   handler of its own, say); so after it the channel may be deleted. Called
//   from inside one of the channel's own handlers it does not wait.
// - So a channel is deleted either by the thread that runs its handlers, outside
//   them, or by any other thread after Close (its destructor's).
// - A channel must never be deleted from inside its own handler.
// The base destructor closes and waits as well, and reports a channel that
// still had its socket open: by then the derived part is gone, and a handler
// may already have run on a half-destroyed object.
class NetworkChannel {
public:
    NetworkChannel() = default;
    NetworkChannel(const NetworkChannel&) = delete;
    NetworkChannel& operator=(const NetworkChannel&) = delete;
    // Closes and deletes the socket, waiting for a running handler as Close
    // does; reports a socket still open (see above).
    virtual ~NetworkChannel();

    virtual void OnReceive(std::int32_t error);
    virtual void OnSend(std::int32_t error);
    virtual void OnAccept(std::int32_t error);
    virtual void OnConnect(std::int32_t error);
    virtual void OnClose(std::int32_t error);

    // The outcome comes as OnConnect, once, also when connecting fails at once
    // (the result then carries the same error).
    std::int32_t Connect(SOCKET_INFO& description);
    // Throws ctl::NetworkException when the channel cannot listen.
    void Listen(SOCKET_INFO& description);
    bool Accept(NetworkChannel& channel);
    void Shutdown(int how);
    // Closes the socket; see the lifetime contract above for when it waits.
    void Close();

    std::int32_t Receive(void* bytes, std::uint32_t length, Event* event);
    std::int32_t ReceiveFrom(void* bytes, std::uint32_t length, Event* event, sockaddr_in* peer);
    std::int32_t Send(const void* bytes, std::uint32_t length, Event* event);
    std::int32_t SendTo(const void* bytes, std::uint32_t length, Event* event, const sockaddr_in* peer);

    // Set by the socket layer once OnConnect has been handed on.
    bool connectReported = false;
    std::unique_ptr<NetworkAPI> socket;
    // The channel's own copy of its socket's description.
    std::unique_ptr<NetworkAPIData> description;
    // The roster's id for the channel while its socket is watched, else 0; read
    // by transfers on any thread.
    std::atomic<std::int32_t> socketId{0};
    // The id the channel was last watched under; kept after it is given back so
    // that a socket ending on another thread can wait for that watcher.
    std::atomic<std::int32_t> lastSocketId{0};

private:
    // Makes the socket implementation of the description's kind; false for a
    // kind that cannot be made.
    bool CreateSocket(const SOCKET_INFO& description);
};

}  // namespace ctl
