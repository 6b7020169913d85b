#pragma once

#include <cstdint>
#include <string>

#include "corvex/cache/Recordset.h"
#include "ctl/String.h"
#include "corvex/interfaces/IOptions_adaptor.h"
#include "corvex/interfaces/IUnknown_adaptor.h"
#include "platform/automation/Object.h"

namespace corvex {

class EngineModule;

// The signed-in user's application settings: the user's ApplicationData row of
// the cache, held in a recordset. The puts change only the row held here;
// ApplyChanges stores the row with one statement, lets the root object read the
// settings again and send the user's edited personal data, and hands the
// conferencing device's address and the connection speed on.
//
// The root object makes it with itself and loads it at each successful sign-in;
// the client reaches it only once it has been loaded.
class Options final
    : public platform::automation::Object,
      public sdbus::AdaptorInterfaces<com::velmora::CorvexAPI::IUnknown_adaptor,
                                      com::velmora::CorvexAPI::IOptions_adaptor> {
public:
    // What ApplyChanges asks of the root object.
    class Root {
    public:
        virtual ~Root() = default;
        // Loads the options (and the other objects' settings) for the signed-in user again.
        virtual void ReloadForUser() = 0;
        // Sends the user's personal data when the client changed it.
        virtual void RequestUserDataUpdate() = 0;
    };

    Options(platform::automation::Server& server, EngineModule& module, Root& root);
    ~Options() override;

    // The root object goes while a client may still hold the options.
    void DetachRoot() { root_ = nullptr; }

    // Opens the user's row (creating it with the defaults for a new user) or
    // runs it again, dropping edits that were not applied; counts the ring tones.
    // Another user than the last one gets a row of its own, not the last one's.
    void Load(const ctl::String& userId);
    bool IsLoaded() const { return loaded_; }
    // The row's values, 0 when they cannot be read.
    std::int32_t GetDevice() const;
    std::int32_t GetConnectionSpeed() const;
    // The device's network address (blanks trimmed), empty unless the device
    // is the network conferencing device.
    ctl::String GetDeviceAddress() const;
    double GetLastInboxRefresh() const;

private:
    void CheckCaller();
    std::int32_t Long(const char* column) const;
    double Date(const char* column) const;
    // A put: the row held here takes the value; nothing before the row is loaded.
    void Put(const char* column, std::int32_t value);

    // IUnknown
    void Release() override;
    // IOptions
    double LastAddressBookRefresh() override { return Date("LastAddressBookRefresh"); }
    double LastInboxRefresh() override { return GetLastInboxRefresh(); }
    int32_t AddressBookRefreshFrequency() override { return Long("AddressBookRefreshFrequency"); }
    void AddressBookRefreshFrequency(const int32_t& value) override { Put("AddressBookRefreshFrequency", value); }
    int32_t InboxRefreshFrequency() override { return Long("InboxRefreshFrequency"); }
    void InboxRefreshFrequency(const int32_t& value) override { Put("InboxRefreshFrequency", value); }
    int32_t ConferencingDevice() override { return GetDevice(); }
    void ConferencingDevice(const int32_t& value) override { Put("ConferencingDevice", value); }
    double LastContactCenterGroupsRefresh() override { return Date("LastContactCenterGroupsRefresh"); }
    int32_t ContactCenterGroupsRefreshFrequency() override { return Long("ContactCenterGroupsRefreshFrequency"); }
    void ContactCenterGroupsRefreshFrequency(const int32_t& value) override
    {
        Put("ContactCenterGroupsRefreshFrequency", value);
    }
    sdbus::ObjectPath GetConferencingDevice(const int32_t& vDevice) override;
    std::string ConferencingDeviceIPAddress() override;
    void ConferencingDeviceIPAddress(const std::string& value) override;
    bool ApplyChanges() override;
    int32_t RingToneCount() override { return ringTones_; }
    sdbus::ObjectPath GetRingTone(const int32_t& vRingTone) override;
    int32_t RingTone() override { return Long("RingTone"); }
    void RingTone(const int32_t& value) override { Put("RingTone", value); }
    int32_t ConnectionSpeed() override { return GetConnectionSpeed(); }
    void ConnectionSpeed(const int32_t& value) override { Put("ConnectionSpeed", value); }

    EngineModule& module_;
    Root* root_;
    mutable Recordset row_;
    ctl::String userId_;
    std::int32_t ringTones_ = 0;
    bool loaded_ = false;
};

}  // namespace corvex
