#pragma once

#include <functional>
#include <memory>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/ConferencingDevicePane.h"
#include "orvane/shell/LowerPane.h"

class QString;
class QWidget;

// The upper form of the inbox pages (Inbox, Missed Calls, Call History).
class InboxPage {
public:
    virtual ~InboxPage() = default;
    virtual QWidget* Form() = 0;
    // Refills the list with the root object's inbox items of the current
    // page (g_CurrentPage).
    virtual void FillForInbox(const engine::EngineRef<corvexapi::ICorvex>& corvex) = 0;
    // The sender's id and name of the current row's item; false when no row
    // is current or its item is gone.
    virtual bool GetSelectedUser(QString& /*vUserID*/, QString& /*vName*/) { return false; }
    // Deletes the items of the selected rows, then refills.
    virtual void DeleteItems() {}
};

// The upper form of the address-book pages.
class AddressBookPage {
public:
    virtual ~AddressBookPage() = default;
    virtual QWidget* Form() = 0;
    // All users of the root object's public address book.
    virtual void FillForPublicAddressBook(const engine::EngineRef<corvexapi::ICorvex>& corvex) = 0;
    // The members of one department.
    virtual void FillForDepartment(const engine::EngineRef<corvexapi::IDepartment>& department) = 0;
    // One user's status icon (vSingleUser) or the whole page anew.
    virtual void UpdateOnlineStatus(bool /*vSingleUser*/, const QString& /*vUserID*/) {}
};

// How the main window gets the forms that live outside the client shell: the
// program fills the makers at its start, before the main window is built.
// Each maker makes a form whose window has the given parent; the main window
// owns what it returns and deletes it before its own children. A page whose
// maker is missing shows the empty pane (frmDefault) and has no detail form.
struct PageFormMakers {
    // The pane of conferencing device 1 (NetMeeting) or 2 (the hardware
    // device); none for another device.
    std::function<std::unique_ptr<ConferencingDevicePane>(int device, QWidget* parent)> DevicePane;
    // The detail pane of the inbox and address-book pages (frmViewMessage).
    std::function<std::unique_ptr<LowerPane>(QWidget* parent)> ViewMessage;
    // The conference window under the device pane (frmConferenceDetails).
    std::function<std::unique_ptr<LowerPane>(QWidget* parent)> ConferenceDetails;
    std::function<std::unique_ptr<AddressBookPage>(QWidget* parent)> AddressBook;
    std::function<std::unique_ptr<InboxPage>(QWidget* parent)> Inbox;
};

// The makers the program registered; all empty until it does.
PageFormMakers& RegisteredPageForms();
