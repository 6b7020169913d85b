/*
 * Moves a user's details between a sign-in answer, a cached directory row and an update request.
 * Tables pair each text with its document key or cache column, so reading and writing a document
 * walk the same lists in the same order. The setters mark the object as changed, and
 * TakeUpdateRequest turns that mark into one request document. Objects filled from a directory row
 * refuse the setters.
 */
#include "corvex/shell/UserData.h"

#include <memory>
#include <utility>

#include "corvex/cache/Recordset.h"
#include "ctl/XMLDocument.h"

namespace corvex {

namespace {

using Text = UserData::Text;

struct Key {
    Text text;
    const char* name;
};
// The profile's keys in the order of the sign-in answer and of the update
// request: these texts, then USER.TZ, then the second group, then USER.NAT.
constexpr Key FirstKeys[] = {
    {Text::FirstName, "USER.FNAME"}, {Text::LastName, "USER.LNAME"}, {Text::Address, "USER.ADDR"},
    {Text::City, "USER.CITY"},       {Text::State, "USER.STATE"},    {Text::Zip, "USER.ZIP"},
    {Text::Country, "USER.COUNTRY"},
};
constexpr Key SecondKeys[] = {
    {Text::HomePhone, "USER.HPH"}, {Text::CellPhone, "USER.CPH"},         {Text::BusinessPhone, "USER.BPH"},
    {Text::Fax, "USER.FAX"},       {Text::EMail1, "USER.EML"},            {Text::BusySignalMessage, "USER.BMSG"},
    {Text::NoAnswerMessage, "USER.NAMSG"},
};
// The cache columns of a directory row, named as the texts they fill.
constexpr std::pair<Text, const char*> Columns[] = {
    {Text::Description, "Description"},
    {Text::EMail1, "EMail1"},
    {Text::EMail2, "EMail2"},
    {Text::Fax, "Fax"},
    {Text::CellPhone, "CellPhone"},
    {Text::HomePhone, "HomePhone"},
    {Text::BusinessPhone, "BusinessPhone"},
    {Text::Country, "Country"},
    {Text::State, "State"},
    {Text::City, "City"},
    {Text::Zip, "Zip"},
    {Text::Address, "Address"},
    {Text::LastName, "LastName"},
    {Text::FirstName, "FirstName"},
};

// The enum value doubles as the slot in the texts array, so a new Text needs a slot there as well.
constexpr std::size_t Index(Text text)
{
    return static_cast<std::size_t>(text);
}

constexpr const char* Kind = "UserData";

}  // namespace

UserData::Profile UserData::ReadProfile(const ctl::XMLDocument& answer)
{
    Profile profile;
    answer.GetValue("USER.ID", profile.id);
    // A text key missing from the answer ends the read with GetValue's XMLException, so the caller
    // never gets a half-read profile.
    for (const Key& key : FirstKeys)
        answer.GetValue(key.name, profile.texts[Index(key.text)]);
    answer.GetValue("USER.TZ", profile.timeZone);
    for (const Key& key : SecondKeys)
        answer.GetValue(key.name, profile.texts[Index(key.text)]);
    answer.GetValue("USER.NAT", profile.nat);
    return profile;
}

UserData::UserData(platform::automation::Server& server) : HeldObject(server, Kind, server.NextSerial()) {}

UserData* UserData::Create(platform::automation::Server& server)
{
    return new UserData(server);
}

UserData* UserData::FromRow(platform::automation::Server& server, const Recordset& row, bool readOnlineStatus)
{
    // The unique_ptr frees the half-filled object if a column read throws; release() then passes
    // it to the caller.
    std::unique_ptr<UserData> user(new UserData(server));
    for (const auto& [text, column] : Columns)
        user->texts_[Index(text)] = row.GetString(column);
    // A text that is not a GUID's 36 characters leaves the all-zero id.
    user->id_.FromString(row.GetString("UserID"));
    if (readOnlineStatus)
        row.GetLong("OnlineStatus", user->onlineStatus_);
    // From here on CheckWritable reports E_ACCESSDENIED to Put and to the TimeZone setter.
    user->readOnly_ = true;
    return user.release();
}

void UserData::SetProfile(const Profile& profile)
{
    // ReadProfile fills neither Description nor EMail2, because no document key carries them. Both
    // are lifted out before the whole array is overwritten and put back afterwards; otherwise
    // loading a profile would wipe them.
    const ctl::String description = std::move(texts_[Index(Text::Description)]);
    const ctl::String email2 = std::move(texts_[Index(Text::EMail2)]);
    texts_ = profile.texts;
    texts_[Index(Text::Description)] = description;
    texts_[Index(Text::EMail2)] = email2;
    // changed_ is not touched here, so loading a profile does not by itself lead to an update
    // request.
    id_ = profile.id;
    timeZone_ = profile.timeZone;
    nat_ = profile.nat;
}

ctl::XMLDocument* UserData::TakeUpdateRequest(std::uint32_t clientId, std::uint32_t connectionId)
{
    if (!changed_)
        return nullptr;
    // Taking the request clears the mark, so a second call returns null until a setter has run
    // again. The caller owns the returned document.
    changed_ = false;
    auto* request = new ctl::XMLDocument;
    request->SetValue("CX.ID", clientId);
    request->SetValue("CON.ID", connectionId);
    request->SetValue("USER.ID", id_);
    for (const Key& key : FirstKeys)
        request->SetValue(key.name, texts_[Index(key.text)]);
    request->SetValue("USER.TZ", timeZone_);
    for (const Key& key : SecondKeys)
        request->SetValue(key.name, texts_[Index(key.text)]);
    request->SetValue("USER.NAT", nat_);
    return request;
}

void UserData::CheckWritable()
{
    CheckCaller();
    if (readOnly_)
        Fail(platform::automation::E_ACCESSDENIED, "The user data of a directory entry cannot be changed.");
}

void UserData::Put(Text text, const std::string& value)
{
    CheckWritable();
    texts_[Index(text)] = value;
    // Set without comparing old and new, so storing an equal value still leads to a request.
    changed_ = true;
}

void UserData::TimeZone(const std::int32_t& value)
{
    CheckWritable();
    timeZone_ = value;
    changed_ = true;
}

std::string UserData::UserID()
{
    ctl::String text;
    id_.ToString(text);
    return text;
}

}  // namespace corvex
