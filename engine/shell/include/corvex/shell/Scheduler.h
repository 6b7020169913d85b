#pragma once

#include <cstdint>

#include "corvex/interfaces/IScheduler_adaptor.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "platform/automation/Object.h"

namespace corvex {

// The meeting scheduler of a root object. Scheduled meetings are not kept by
// this engine: the list is always empty and its members do nothing.
class Scheduler final
    : public platform::automation::Object,
      public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor,
                                      com::velmora::CorvexAPI::IScheduler_adaptor> {
public:
    explicit Scheduler(platform::automation::Server& server);
    ~Scheduler() override;

private:
    void CheckCaller();

    // IUnknown
    void Release() override;
    // IScheduler
    int32_t Cout() override { return 0; }
    void Refresh() override { CheckCaller(); }
    void Sort(const int32_t&) override { CheckCaller(); }
    sdbus::ObjectPath GetMeeting(const int32_t& vIndex) override;
};

}  // namespace corvex
