#pragma once

#include <cstdint>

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
