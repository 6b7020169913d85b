#pragma once

#include <cstdint>

#include "ctl/GlobalUniqueId.h"
#include "corvex/shell/CorvexShell.h"
#include "corvex/shell/Notifications.h"

namespace ctl {
class XMLDocument;
}

namespace corvex {

// The bridge between the engine's threads and the root objects: the shell hands
// every result and server event to one of its Notify operations, which takes
// the document and delivers it to the root object it names (or frees it).
class CorvexAPIAdapter {
public:
    CorvexAPIAdapter() = default;
    CorvexAPIAdapter(const CorvexAPIAdapter&) = delete;
    CorvexAPIAdapter& operator=(const CorvexAPIAdapter&) = delete;
    virtual ~CorvexAPIAdapter() = default;

    virtual std::uint32_t GetGlimraBandwidth(const ctl::GlobalUniqueId& userId) = 0;
#define CORVEX_ADAPTER_NOTIFY(name, n, kind) virtual void Notify##name(ctl::XMLDocument* document) = 0;
    CORVEX_NOTIFICATIONS(CORVEX_ADAPTER_NOTIFY)
#undef CORVEX_ADAPTER_NOTIFY

    // The engine's services: the codec's contexts, the socket library and the
    // shell with its worker, then the log-group switches. False at the first
    // step that fails; nothing already started is undone.
    bool Start();
    // Stops what Start started; only after a successful Start.
    void Stop();
    bool IsStarted() const { return started_; }

    CorvexShell& Shell() { return shell_; }

protected:
    CorvexShell shell_;
    bool started_ = false;
};

}  // namespace corvex
