#pragma once

#include <cstdint>

#include "ctl/CriticalSection.h"

namespace ctl {
class XMLDocument;
}

namespace corvex {

class NetworkConnection;

// The sharing requests' road to the media server of a conference: with a
// control connection the request is queued to it; without one it is refused at
// once, through the same answer path as the server's answers.
class MediaControl {
public:
    // Where the answers go: the home connection that owns the media side.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void OnGlimraAnswer(ctl::XMLDocument* answer) = 0;
    };

    // Request ids of the sharing requests and their answers.
    enum Rid : std::int32_t {
        RidGlimraStart = 100,
        RidGlimraStartAnswer = 101,
        RidGlimraStop = 102,
        RidGlimraStopAnswer = 103,
    };

    explicit MediaControl(Owner& owner) : owner_(owner) {}

    // Takes the request document (RID 100, 102, 105, 106 or 107).
    void SendRequest(ctl::XMLDocument* request);
    // Takes an answer of the media server (RID 101, 103, 104 or 108).
    void Notify(ctl::XMLDocument* answer);

    // The control connection of the conference, or none.
    void SetConnection(NetworkConnection* connection);

private:
    Owner& owner_;
    ctl::CriticalSection lock_;
    NetworkConnection* connection_ = nullptr;
};

}  // namespace corvex
