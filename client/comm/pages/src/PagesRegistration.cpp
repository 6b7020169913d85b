/*
 * Fills the shell's table of page makers, so that the shell can create the pages without knowing
 * their classes. The pane's maker has to run first, since both list pages are given the pane it
 * noted.
 */
#include "orvane/commpages/PagesRegistration.h"

#include <QPointer>

#include "orvane/commpages/frmAddressBook.h"
#include "orvane/commpages/frmInbox.h"
#include "orvane/commpages/frmViewMessage.h"
#include "orvane/shell/PageForms.h"

namespace commpages {

namespace {

// The pane the main window made last; the main window makes it before the pages.
QPointer<frmViewMessage>& LastPane()
{
    // A QPointer turns null when the pane is destroyed; both pages test their pane before they use
    // it.
    static QPointer<frmViewMessage> pane;
    return pane;
}

}  // namespace

void RegisterPages()
{
    PageFormMakers& makers = RegisteredPageForms();
    makers.ViewMessage = [](QWidget* parent) -> std::unique_ptr<LowerPane> {
        auto pane = std::make_unique<frmViewMessage>(parent);
        LastPane() = pane.get();
        return pane;
    };
    makers.AddressBook = [](QWidget* parent) -> std::unique_ptr<AddressBookPage> {
        return std::make_unique<frmAddressBook>(LastPane().data(), parent);
    };
    makers.Inbox = [](QWidget* parent) -> std::unique_ptr<InboxPage> {
        return std::make_unique<frmInbox>(LastPane().data(), parent);
    };
}

}  // namespace commpages
