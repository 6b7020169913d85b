#pragma once

#include <string>

#include "ctl/String.h"
#include "corvex/interfaces/IContactCenter_adaptor.h"
#include "corvex/shell/HeldObject.h"

namespace corvex {

class Status;

// The signed-in user's contact-center membership and group, as the sign-in
// answer gives them. Its availability changes only with the server's answers.
class ContactCenter final : public HeldObject<com::velmora::CorvexAPI::IContactCenter_adaptor> {
public:
    ContactCenter(platform::automation::Server& server, Status* status);
    // The status goes before this object when a client still holds it.
    void DetachStatus() { status_ = nullptr; }

    bool Member() override { return member_; }
    bool Available() override { return available_; }
    void SetMember(bool member) { member_ = member; }
    void SetAvailable(bool available) { available_ = available; }
    void SetAutomaticAnswer(bool automatic) { automaticAnswer_ = automatic; }
    void SetGroupName(const ctl::String& name) { groupName_ = name; }
    void SetGroupDescription(const ctl::String& description) { groupDescription_ = description; }

private:
    // IContactCenter
    bool AutomaticAnswer() override { return automaticAnswer_; }
    std::string GroupName() override { return groupName_; }
    std::string GroupDescription() override { return groupDescription_; }
    void ChangeAvailableStatus(const bool& vAvailable) override;

    Status* status_;
    bool member_ = false;
    bool available_ = false;
    bool automaticAnswer_ = false;
    ctl::String groupName_;
    ctl::String groupDescription_;
};

}  // namespace corvex
