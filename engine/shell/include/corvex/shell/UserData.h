#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ctl/GlobalUniqueId.h"
#include "ctl/String.h"
#include "corvex/interfaces/IUserData_adaptor.h"
#include "corvex/shell/HeldObject.h"

namespace ctl {
class XMLDocument;
}

namespace corvex {

class Recordset;

// A user's online status (no value 0).
enum EOnlineStatus : std::int32_t {
    OSOffline = 1,
    OSOnline = 2,
    OSAvailableForContactCenter = 3,
    OSAvaliableForCommCenter = 4,
};

// One person's profile: the signed-in user's, which the client edits and sends
// back as one update request, or a read-only snapshot of a directory row.
class UserData final : public HeldObject<com::velmora::CorvexAPI::IUserData_adaptor> {
public:
    // The texts of a profile.
    enum class Text : std::size_t {
        Description,
        EMail2,
        EMail1,
        Fax,
        CellPhone,
        HomePhone,
        BusinessPhone,
        Country,
        State,
        City,
        Zip,
        Address,
        LastName,
        FirstName,
        BusySignalMessage,
        NoAnswerMessage,
        TextCount
    };
    using Texts = std::array<ctl::String, static_cast<std::size_t>(Text::TextCount)>;

    // What a sign-in answer says of the user.
    struct Profile {
        ctl::GlobalUniqueId id;
        Texts texts;  // EMail2 and Description are not part of it
        std::int32_t timeZone = 0;
        std::int32_t nat = 0;
    };
    // Reads USER.ID and the profile keys of a sign-in answer; throws
    // ctl::XMLException at the first missing key.
    static Profile ReadProfile(const ctl::XMLDocument& answer);

    // Both makers return the object without a reference: the caller hands it
    // out (Server::HandOut) or keeps it (Counted), which the object needs to be
    // freed again.
    // The signed-in user's object: empty and writable.
    static UserData* Create(platform::automation::Server& server);
    // A read-only snapshot of the row the recordset stands on; the online status
    // is read for public address book and department rows only.
    static UserData* FromRow(platform::automation::Server& server, const Recordset& row, bool readOnlineStatus);

    // Overwrites the profile's fields; EMail2, Description, the read-only and
    // changed marks and the online status stay.
    void SetProfile(const Profile& profile);
    const ctl::GlobalUniqueId& Id() const { return id_; }
    const ctl::String& GetText(Text text) const { return texts_[static_cast<std::size_t>(text)]; }
    bool IsChanged() const { return changed_; }
    // The update request of a changed profile, clearing the mark; null when
    // nothing changed since the last one.
    ctl::XMLDocument* TakeUpdateRequest(std::uint32_t clientId, std::uint32_t connectionId);

private:
    explicit UserData(platform::automation::Server& server);

    void Put(Text text, const std::string& value);
    // Fails the put of a read-only object or of a caller that does not hold it.
    void CheckWritable();

    // IUserData
    std::string UserID() override;
    std::string FirstName() override { return GetText(Text::FirstName); }
    void FirstName(const std::string& value) override { Put(Text::FirstName, value); }
    std::string LastName() override { return GetText(Text::LastName); }
    void LastName(const std::string& value) override { Put(Text::LastName, value); }
    std::string Address() override { return GetText(Text::Address); }
    void Address(const std::string& value) override { Put(Text::Address, value); }
    std::string Zip() override { return GetText(Text::Zip); }
    void Zip(const std::string& value) override { Put(Text::Zip, value); }
    std::string City() override { return GetText(Text::City); }
    void City(const std::string& value) override { Put(Text::City, value); }
    std::string State() override { return GetText(Text::State); }
    void State(const std::string& value) override { Put(Text::State, value); }
    std::string Country() override { return GetText(Text::Country); }
    void Country(const std::string& value) override { Put(Text::Country, value); }
    std::string BusinessPhone() override { return GetText(Text::BusinessPhone); }
    void BusinessPhone(const std::string& value) override { Put(Text::BusinessPhone, value); }
    std::string HomePhone() override { return GetText(Text::HomePhone); }
    void HomePhone(const std::string& value) override { Put(Text::HomePhone, value); }
    std::string CellPhone() override { return GetText(Text::CellPhone); }
    void CellPhone(const std::string& value) override { Put(Text::CellPhone, value); }
    std::string Fax() override { return GetText(Text::Fax); }
    void Fax(const std::string& value) override { Put(Text::Fax, value); }
    std::string EMail1() override { return GetText(Text::EMail1); }
    void EMail1(const std::string& value) override { Put(Text::EMail1, value); }
    std::string EMail2() override { return GetText(Text::EMail2); }
    void EMail2(const std::string& value) override { Put(Text::EMail2, value); }
    std::string Description() override { return GetText(Text::Description); }
    void Description(const std::string& value) override { Put(Text::Description, value); }
    bool ReadOnly() override { return readOnly_; }
    std::int32_t OnlineStatus() override { return onlineStatus_; }
    std::string BusySignalMessage() override { return GetText(Text::BusySignalMessage); }
    void BusySignalMessage(const std::string& value) override { Put(Text::BusySignalMessage, value); }
    std::string NoAnswerMessage() override { return GetText(Text::NoAnswerMessage); }
    void NoAnswerMessage(const std::string& value) override { Put(Text::NoAnswerMessage, value); }
    std::int32_t TimeZone() override { return timeZone_; }
    void TimeZone(const std::int32_t& value) override;

    Texts texts_;
    std::int32_t timeZone_ = 0;
    ctl::GlobalUniqueId id_;
    bool readOnly_ = false;
    bool changed_ = false;
    // Not read for the signed-in user, private entries and agents: 0 there.
    std::int32_t onlineStatus_ = 0;
    // Kept only to go back unchanged with the update request.
    std::int32_t nat_ = 0;
};

}  // namespace corvex
