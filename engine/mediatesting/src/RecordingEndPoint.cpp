/*
 * Writes each request made of the endpoint as one line of text and wakes the tests that wait for
 * it. All overrides end in Record, which appends under the lock that Calls, ClearRecord and
 * WaitUntil also take. MakeCall alone gives an answer, as set by SetPlacesCalls.
 */
#include "corvex/media/testing/RecordingEndPoint.h"

void RecordingEndPoint::SetMediaParameters(MediaExchange*, std::uint32_t capabilities, const ctl::String& name,
                                           bool voice, bool video, bool data)
{
    Record("SetMediaParameters " + std::to_string(capabilities) + " " + name.c_str() + " " + (voice ? "1" : "0") +
           (video ? "1" : "0") + (data ? "1" : "0"));
}

bool RecordingEndPoint::MakeCall(const ctl::String& host, ctl::String& token)
{
    bool places = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        places = placesCalls_;
        // Only a placed call uses up a number and fills the token. The mask keeps 14 bits, so the
        // count returns to 0 at the 16384th call.
        if (places)
            token.Format("ip$localhost/%u", static_cast<unsigned>(++callReference_ & 0x3FFF));
    }
    // Record takes the same non-recursive lock, so the block above has to release it first.
    Record(std::string("MakeCall ") + host.c_str());
    return places;
}

void RecordingEndPoint::ClearCall(const ctl::String& token)
{
    Record(std::string("ClearCall ") + token.c_str());
}

void RecordingEndPoint::OpenDataStream()
{
    Record("OpenDataStream");
}

void RecordingEndPoint::ReopenStreams()
{
    Record("ReopenStreams");
}

void RecordingEndPoint::CloseAllStreams()
{
    Record("CloseAllStreams");
}

void RecordingEndPoint::SetPlacesCalls(bool places)
{
    std::lock_guard<std::mutex> guard(lock_);
    placesCalls_ = places;
}

std::vector<std::string> RecordingEndPoint::Calls()
{
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
}

void RecordingEndPoint::ClearRecord()
{
    std::lock_guard<std::mutex> guard(lock_);
    calls_.clear();
}

bool RecordingEndPoint::WaitUntil(const std::function<bool(const std::vector<std::string>&)>& condition,
                                  std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> guard(lock_);
    // The condition runs with the lock held; calling Calls or another locking method of this
    // object from it would deadlock.
    return changed_.wait_for(guard, limit, [&] { return condition(calls_); });
}

void RecordingEndPoint::Record(std::string call)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_.push_back(std::move(call));
    }
    changed_.notify_all();
}
