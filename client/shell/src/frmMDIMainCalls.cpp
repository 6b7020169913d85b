// The main window's openers of the call, message and transfer windows.
#include "orvane/shell/CallDialogs.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/frmMDIMain.h"

namespace {

// Creates the stack's dialog of the type, fills it through its form interface
// and pushes it; nothing when there is no stack or no such dialog.
template <class Form, class Fill>
void OpenStacked(Fill fill)
{
    auto& stack = MainModule::g_ModalForms;
    if (!stack) {
        return;
    }
    const auto form = stack->CreateModalForm(Form::kFormType);
    auto* dialog = dynamic_cast<Form*>(form.get());
    if (dialog == nullptr) {
        return;
    }
    fill(*dialog);
    stack->ActivateForm(form->FormType());
}

}  // namespace

void frmMDIMain::CallUser(const QString& vUserID, const QString& vName)
{
    OpenStacked<CallUserForm>([&](CallUserForm& call) { call.SetCallee(vUserID, vName); });
}

void frmMDIMain::SendMessageToUser(const QString& vUserID, const QString& vName)
{
    OpenStacked<SendMessageForm>([&](SendMessageForm& message) { message.SetRecipient(vUserID, vName); });
}

void frmMDIMain::ShowTransferRoster()
{
    const auto& make = RegisteredCallDialogs().Roster;
    if (!make) {
        return;
    }
    const std::unique_ptr<TransferRoster> roster = make(this);
    if (!roster) {
        return;
    }
    roster->FillForTransfer();
    roster->ShowModal();
}
