#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "corvex/media/MediaExchange.h"
#include "corvex/media/RelayEndPoint.h"
#include "testbed/common/Patience.h"

// A relay endpoint for tests that play the call themselves: it records what it
// is asked, in order, one line a call ("MakeCall host", "OpenDataStream", ...).
// It places calls only when told to; a call it placed is established or
// cleared when the exchange is told so.
class RecordingEndPoint : public RelayEndPoint {
public:
    explicit RecordingEndPoint(bool placesCalls = false) : placesCalls_(placesCalls) {}

    // The exchange's endpoint when it is a recording one, else null.
    static RecordingEndPoint* Of(MediaExchange& exchange)
    {
        return dynamic_cast<RecordingEndPoint*>(&exchange.EndPoint());
    }

    void SetMediaParameters(MediaExchange* owner, std::uint32_t capabilities, const ctl::String& name, bool voice,
                            bool video, bool data) override;
    bool MakeCall(const ctl::String& host, ctl::String& token) override;
    void ClearCall(const ctl::String& token) override;
    void OpenDataStream() override;
    void ReopenStreams() override;
    void CloseAllStreams() override;

    void SetPlacesCalls(bool places);
    std::vector<std::string> Calls();
    void ClearRecord();
    // Waits until the condition holds on the calls recorded (checked after
    // every call), at most the time given; true when it holds.
    bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& condition,
                   std::chrono::milliseconds limit = testbed::Patience);

private:
    void Record(std::string call);

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    bool placesCalls_;
    std::uint32_t callReference_ = 0;
};
