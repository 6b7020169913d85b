#pragma once

#include <cstdint>
#include <string>

#include "corvex/interfaces/IConferencingDevice_adaptor.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "platform/automation/Object.h"

namespace corvex {

// One conferencing device of the catalogue as IOptions.GetConferencingDevice
// found it; later changes of the cache do not reach it.
class ConferencingDevice final
    : public platform::automation::Object,
      public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor,
                                      com::velmora::CorvexAPI::IConferencingDevice_adaptor> {
public:
    // What the device can carry, one flag per catalogue column.
    enum Flag { H323Flag, SIPFlag, T120Flag, G711Flag, G723Flag, H261Flag, H263Flag, HardwareFlag, SoftwareFlag, FlagCount };
    // The catalogue columns of the flags, in the order of Flag.
    static const char* const FlagColumns[FlagCount];

    struct Values {
        std::int32_t type = 0;  // EConferencingDeviceType
        std::string name;
        std::string manufacturer;
        bool flags[FlagCount] = {};
    };

    ConferencingDevice(platform::automation::Server& server, Values values);
    ~ConferencingDevice() override;

private:
    // IUnknown
    void Release() override;
    // IConferencingDevice
    int32_t Type() override { return values_.type; }
    std::string Name() override { return values_.name; }
    std::string Manufacturer() override { return values_.manufacturer; }
    bool H323() override { return values_.flags[H323Flag]; }
    bool SIP() override { return values_.flags[SIPFlag]; }
    bool T120() override { return values_.flags[T120Flag]; }
    bool G711() override { return values_.flags[G711Flag]; }
    bool G723() override { return values_.flags[G723Flag]; }
    bool H261() override { return values_.flags[H261Flag]; }
    bool H263() override { return values_.flags[H263Flag]; }
    bool Hardware() override { return values_.flags[HardwareFlag]; }
    bool Software() override { return values_.flags[SoftwareFlag]; }

    const Values values_;
};

}  // namespace corvex
