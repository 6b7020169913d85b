#include "h323/H225CallThread.h"

#include "ConnectionThreadStart.h"
#include "h323/H323Connection.h"
#include "h323/H323EndPoint.h"
#include "h323/H323Transport.h"
#include "h323trace/Trace.h"

namespace h323 {

H225CallThread::H225CallThread(H323EndPoint&, H323Connection& connection, H323Transport& transport,
                               const ctl::String& alias, const ctl::String& address)
    : connection_(connection), transport_(transport), alias_(alias), address_(address)
{
    // Without a thread this object was never handed over.
    if (!StartConnectionThread(*this, connection_, transport_))
        delete this;
}

void H225CallThread::Run()
{
    PostTrace({"H225\tH225CallThread::Run - started call thread\r\n"});
    try {
        const std::uint32_t reason = connection_.SendSignalSetup(alias_, address_);
        if (reason == NumCallEndReasons)
            connection_.HandleSignallingChannel(nullptr);
        else
            connection_.ClearCall(reason);
    }
    catch (const std::exception& failure) {
        Trace("H225", "H225CallThread::Run", "call thread failed: %s", failure.what());
        connection_.ClearCall(eEndedByTransportFail);
    }
    PostTrace({"H225\tH225CallThread::Run - exiting thread\r\n"});
    // The last touch of the connection: from here the cleaner may delete it.
    connection_.LeaveThread();
}

H323ConnectionsCleaner::H323ConnectionsCleaner(H323EndPoint& endpoint) : endpoint_(endpoint)
{
    Start();
}

H323ConnectionsCleaner::~H323ConnectionsCleaner()
{
    // Stop may still be setting the wake-up of a thread that saw its stop flag
    // early: this object goes only once Stop has left it.
    std::lock_guard guard(stopLock_);
    stop_ = true;
    wake_.Reset();
    PostTrace({"H323\tH323ConnectionsCleaner::~H323ConnectionsCleaner - exiting connection cleaner thread\r\n"});
    if (ctl::Event* done = done_.load())
        done->Set();
}

void H323ConnectionsCleaner::Signal()
{
    wake_.Set();
}

void H323ConnectionsCleaner::Stop(ctl::Event* done)
{
    std::lock_guard guard(stopLock_);
    if (done != nullptr)
        done_ = done;
    stop_ = true;
    wake_.Set();
}

void H323ConnectionsCleaner::Run()
{
    PostTrace({"H323\tH323ConnectionsCleaner::Run - started connection cleaner thread\r\n"});
    for (;;) {
        wake_.Wait();
        if (stop_) {
            PostTrace({"H323\tH323ConnectionsCleaner::Run - exiting thread (1)\r\n"});
            break;
        }
        // Reset before the pass: a wake-up that arrives while the pass runs
        // brings another pass instead of being absorbed.
        wake_.Reset();
        try {
            endpoint_.RemoveClearedConnections();
        }
        catch (const std::exception& failure) {
            Trace("H323", "H323ConnectionsCleaner::Run", "cleanup pass failed: %s", failure.what());
        }
        if (stop_) {
            PostTrace({"H323\tH323ConnectionsCleaner::Run - exiting thread (2)\r\n"});
            break;
        }
    }
}

}  // namespace h323
