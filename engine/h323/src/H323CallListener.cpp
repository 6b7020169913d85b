/*
 * Listens for H.225 connections and turns each one that opens with a Setup into an incoming call.
 * One thread accepts connections and starts a further thread per connection, which reads the first
 * PDU and passes transport and PDU to the endpoint. The threads use the listener through a
 * reference, so threads_ counts them and the destructor waits until the count is 0.
 */
#include "h323/H323CallListener.h"

#include "ctl/SOCKET_INFO.h"
#include "ctl/Thread.h"
#include "h323/H323EndPoint.h"
#include "h323/H323SignalPDU.h"
#include "h323/H323TransportTCP.h"
#include "h323trace/Trace.h"

namespace h323 {

namespace {

// How long an accepted connection may take to send its first PDU.
constexpr std::uint32_t FirstPDUTimeout = 10000;

}  // namespace

class H323CallListener::AcceptThread : public ctl::Thread {
public:
    explicit AcceptThread(H323CallListener& owner) : owner_(owner) {}

protected:
    void Run() override;
    // Gives back the count that was taken with Enter before Start.
    void OnStop() override { owner_.Leave(); }

private:
    H323CallListener& owner_;
};

class H323CallListener::CallThread : public ctl::Thread {
public:
    CallThread(H323CallListener& owner, std::unique_ptr<H323TransportTCP> transport)
        : owner_(owner), transport_(std::move(transport))
    {
    }

protected:
    void Run() override;
    void OnStop() override { owner_.Leave(); }

private:
    H323CallListener& owner_;
    std::unique_ptr<H323TransportTCP> transport_;
};

H323CallListener::H323CallListener(H323EndPoint& endpoint, const ctl::String& host, std::uint32_t port)
    : endpoint_(endpoint), listener_(std::make_unique<H323Socket>())
{
    ctl::SOCKET_INFO info = H323TransportTCP::StreamDescription(host, port);
    if (!listener_->Listen(info)) {
        // On this path port_ is not assigned and no thread starts; IsListening judges by port_
        // alone.
        Trace("H225", "H323CallListener::H323CallListener", "listen on %s:%u failed, error %d", host.c_str(), port,
              static_cast<int>(listener_->Error()));
        return;
    }
    port_ = listener_->GetLocalPort();
    // Counted before Start, so that the destructor cannot find 0 while the thread is already
    // running. If Start fails, the count is given back by hand.
    Enter();
    auto* thread = new AcceptThread(*this);
    if (thread->Start() == 0) {
        delete thread;
        Leave();
    }
}

H323CallListener::~H323CallListener()
{
    // The flag is set before the socket closes, so an accept loop woken by the close finds it and
    // ends. The wait also covers call threads, which may still be reading a first PDU or handling
    // a call.
    stopping_ = true;
    listener_->Close();
    std::unique_lock guard(threadsLock_);
    threadsLeft_.wait(guard, [this] { return threads_ == 0; });
}

bool H323CallListener::IsListening() const
{
    return port_ != 0;
}

void H323CallListener::Enter()
{
    std::lock_guard guard(threadsLock_);
    ++threads_;
}

void H323CallListener::Leave()
{
    std::lock_guard guard(threadsLock_);
    --threads_;
    // Notified with the lock held: the waiting destructor cannot go on and destroy threadsLeft_
    // before this call is done.
    threadsLeft_.notify_all();
}

void H323CallListener::AcceptThread::Run()
{
    const ctl::MemoryBuffer any;
    while (!owner_.stopping_) {
        owner_.listener_->SetReadTimeout(ctl::Infinite);
        auto transport = std::make_unique<H323TransportTCP>(&owner_.endpoint_, any, false);
        if (!owner_.listener_->Accept(*transport) || owner_.stopping_)
            break;
        // A transport that fails to open is dropped alone, and the loop goes on; a failed Accept
        // ends the loop.
        if (!transport->OnOpen())
            continue;
        owner_.Enter();
        auto* thread = new CallThread(owner_, std::move(transport));
        if (thread->Start() == 0) {
            delete thread;
            owner_.Leave();
        }
    }
}

void H323CallListener::CallThread::Run()
{
    transport_->SetReadTimeout(FirstPDUTimeout);
    H323SignalPDU first;
    if (!first.Read(*transport_) || first.GetQ931().GetMessageType() != Q931::SetupMsg || owner_.stopping_) {
        Trace("H225", "H323CallListener::CallThread", "first PDU is no Setup, closing");
        transport_->Close();
        return;
    }
    // Ownership of the connection moves to the endpoint, so transport_ is empty from here on.
    owner_.endpoint_.HandleIncomingCall(std::move(transport_), first);
}

}  // namespace h323
