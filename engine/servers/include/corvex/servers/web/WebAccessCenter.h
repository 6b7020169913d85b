#pragma once

#include <cstdint>

#include "ctl/CriticalSection.h"
#include "ctl/Event.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/HttpRequest.h"
#include "ctl/String.h"

namespace ctl {
class XMLDocument;
}
namespace corvex {
class CorvexShell;
}

class WebWorker;

// The engine's access to the directory web pages. Each request becomes a job
// for one worker thread, the WebWorker, which fetches the page from the first
// directory server that answers and hands the outcome to the shell's answer
// for the page. A request made while no worker runs is answered at once as a
// failure.
class WebAccessCenter {
public:
    // The directory pages, by the request type their jobs carry.
    enum Page : std::int32_t {
        SiteLookup = 1,
        PublicAddressBook = 2,
        InboxMessages = 3,
        ContactCenterGroups = 4,
        PostMessagePage = 5,
    };

    WebAccessCenter() = default;
    WebAccessCenter(const WebAccessCenter&) = delete;
    WebAccessCenter& operator=(const WebAccessCenter&) = delete;
    // Stops the worker first.
    virtual ~WebAccessCenter();

    // Starts the worker and waits until it runs; false when one runs already or
    // no worker thread can be started.
    bool Start(corvex::CorvexShell* shell);
    // Closes the worker and waits until it has let go of the centre (a page
    // being fetched ends first; requests still queued are dropped); then
    // forgets the shell.
    void Stop();
    bool IsRunning();

    // The request operations; each takes the request document.
    void FindGatekeeper(const ctl::String& site, ctl::XMLDocument* request);
    void GetPublicAddressBook(std::int32_t siteId, ctl::XMLDocument* request);
    // The last refresh is an OLE date in local time; the page is asked in UTC.
    void GetInboxMessages(const ctl::GlobalUniqueId& user, double lastRefresh, ctl::XMLDocument* request);
    void GetAgents(std::int32_t siteId, ctl::XMLDocument* request);
    void PostMessage(const ctl::GlobalUniqueId& recipient, const ctl::GlobalUniqueId& sender,
                     const ctl::String& subject, const ctl::String& body, ctl::XMLDocument* request);

    // Percent-encodes every byte of a query value but letters, digits and
    // "-._~", so no value can end its parameter, add one or change its meaning.
    static void EscapeUrl(ctl::String& text);
    // The date part of the inbox and post queries: month, day, year, hour,
    // minute and second of the UTC date, without leading zeros, with the slashes
    // and the blank escaped (3%2F7%2F2004%2014:5:9). False for no valid date.
    static bool FormatQueryDate(double utcDate, ctl::String& text);
    // The local OLE date moved to UTC by the zone's offset in force now, as the
    // inbox query asks it; `biasMinutes` is UTC minus local time.
    static double LocalToUtc(double localDate, std::int32_t biasMinutes);
    // UTC minus local time now, in minutes.
    static std::int32_t CurrentBiasMinutes();

    // Waits of each page fetch (the HTTP layer's defaults unless set); tests
    // shorten them.
    void SetTimeouts(const ctl::HttpRequest::Timeouts& timeouts);
    ctl::HttpRequest::Timeouts Timeouts();

    // Called by the worker on its own thread: when it runs, when it takes no
    // more work, and when it no longer touches the centre.
    void RegisterWorker(WebWorker* worker);
    void DeregisterWorker(WebWorker* worker);
    void WorkerEnded();
    // The completion of a page: the success of the fetch and the page body.
    void Complete(std::int32_t page, bool succeeded, const ctl::String& body, ctl::XMLDocument* request);

private:
    void Request(std::int32_t page, const ctl::String& query, ctl::XMLDocument* request);

    ctl::CriticalSection lock_;
    WebWorker* worker_ = nullptr;
    corvex::CorvexShell* shell_ = nullptr;
    ctl::HttpRequest::Timeouts timeouts_;
    // Set once the worker runs; set once it has ended (or when none ran).
    ctl::Event workerRunning_{false, true};
    ctl::Event workerEnded_{true, true};
};
