#pragma once

#include <cstdint>
#include <string>

#include "corvex/interfaces/IRingToneData_adaptor.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "platform/automation/Object.h"

namespace corvex {

// One ring tone of the catalogue as IOptions.GetRingTone found it; later
// changes of the cache do not reach it.
class RingToneData final
    : public platform::automation::Object,
      public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor,
                                      com::velmora::CorvexAPI::IRingToneData_adaptor> {
public:
    struct Values {
        std::int32_t id = 0;
        std::string fileName;  // the ring-tone folder, a slash and the file's name
        std::string description;
        std::int32_t replayInterval = 0;
    };

    RingToneData(platform::automation::Server& server, Values values);
    ~RingToneData() override;

private:
    // IUnknown
    void Release() override;
    // IRingToneData
    int32_t ID() override { return values_.id; }
    std::string FileName() override { return values_.fileName; }
    std::string Description() override { return values_.description; }
    int32_t ReplayInterval() override { return values_.replayInterval; }

    const Values values_;
};

}  // namespace corvex
