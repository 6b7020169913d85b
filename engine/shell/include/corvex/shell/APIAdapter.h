#pragma once

#include "corvex/shell/CorvexAPIAdapter.h"

namespace corvex {

class EngineModule;

// The adapter of the engine: delivers each notification to the window of the
// root object that its CX.ID names, after writing the web answers and online
// states to the cache, so that the main thread finds the cache up to date.
class APIAdapter : public CorvexAPIAdapter {
public:
    explicit APIAdapter(EngineModule& module) : module_(module) {}

    std::uint32_t GetGlimraBandwidth(const ctl::GlobalUniqueId& userId) override;
#define CORVEX_API_ADAPTER_NOTIFY(name, n, kind) void Notify##name(ctl::XMLDocument* document) override;
    CORVEX_NOTIFICATIONS(CORVEX_API_ADAPTER_NOTIFY)
#undef CORVEX_API_ADAPTER_NOTIFY

    // What the conferencing device carries; set by the sign-in result.
    bool audio = false;
    bool video = false;
    bool data = false;

private:
    void Deliver(Notification message, NotificationKind kind, ctl::XMLDocument* document);

    EngineModule& module_;
};

}  // namespace corvex
