#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ctl/String.h"

class MediaExchange;

// What the media exchange asks of the endpoint that relays a conference's
// media between the local conferencing application and the media server.
class RelayEndPoint {
public:
    virtual ~RelayEndPoint() = default;

    // The media of the session to come: the exchange served, the media
    // server's CAP and NAME, and which media the conference uses.
    virtual void SetMediaParameters(MediaExchange* owner, std::uint32_t capabilities, const ctl::String& name,
                                    bool voice, bool video, bool data) = 0;
    // Places the call to the conferencing application on the host; false when
    // it cannot be placed. The token names the call afterwards.
    virtual bool MakeCall(const ctl::String& host, ctl::String& token) = 0;
    virtual void ClearCall(const ctl::String& token) = 0;
    virtual void OpenDataStream() = 0;
    // Closes every enabled stream and opens it again with the session's new
    // ports and keys.
    virtual void ReopenStreams() = 0;
    virtual void CloseAllStreams() = 0;
};

// The endpoint until the engine relays media: it records what it is asked, in
// order, one line a call ("MakeCall host", "OpenDataStream", ...). It places
// calls only when told to; a call it placed is established or cleared when
// the exchange is told so.
class RecordingEndPoint : public RelayEndPoint {
public:
    explicit RecordingEndPoint(bool placesCalls = false) : placesCalls_(placesCalls) {}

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
                   std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    void Record(std::string call);

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    bool placesCalls_;
    std::uint32_t callReference_ = 0;
};
