#pragma once

#include <atomic>
#include <cstdint>

#include "ctl/CriticalSection.h"
#include "ctl/Event.h"
#include "ctl/String.h"

namespace ctl {
class XMLDocument;
}

class GatekeeperOwner;
class ZarnoControlChannel;

// The gatekeeper side of one home connection: it opens the short-lived
// registration channel and turns its outcome into one call of the owner.
// The channel deletes itself when its worker ends and clears the centre's
// pointer on the way.
class ZarnoControlCenter {
public:
    enum State : std::int32_t {
        Registered = 0,
        Failed = 4,
        VersionTooOld = 7,
    };

    ZarnoControlCenter() = default;
    ZarnoControlCenter(const ZarnoControlCenter&) = delete;
    ZarnoControlCenter& operator=(const ZarnoControlCenter&) = delete;
    // Disconnects and waits for the channel to be gone.
    virtual ~ZarnoControlCenter();

    void SetOwner(GatekeeperOwner* owner) { owner_ = owner; }

    // Opens a registration channel to host:port, or to that tunnel channel of
    // the TP tunnel on host:port when `tunnel` is above 0. The outcome arrives
    // as the owner's OnRegistered or OnResult (at once, as a failure, when no
    // worker can be started for the channel). A registration still running is
    // stopped first, as Disconnect does.
    void Connect(const ctl::String& host, std::uint16_t tunnel, std::uint16_t port);
    // Closes the channel, if any, and waits until its worker has let go of the
    // centre. The owner hears nothing more of a registration it stopped.
    void Disconnect();
    // Called by the channel when its worker ends; a channel that has been
    // replaced by a newer one leaves the pointer to the newer one alone.
    void ResetChannel(ZarnoControlChannel* channel);
    bool HasChannel();

    // 0 calls the owner's OnRegistered, any other state its OnResult.
    void Notify(std::int32_t state);

    ctl::XMLDocument* GetPropertyDocument();
    std::int32_t GetSiteId();
    GatekeeperOwner* Owner() const { return owner_; }

private:
    ctl::CriticalSection lock_;
    GatekeeperOwner* owner_ = nullptr;
    ZarnoControlChannel* channel_ = nullptr;
    // Set while there is no channel.
    ctl::Event noChannel_{true, true};
    std::atomic<bool> stopping_ = false;
};
