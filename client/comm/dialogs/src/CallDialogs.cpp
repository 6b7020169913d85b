/*
 * Hands the dialog stack one factory per form type and fills the roster slot with a maker of the
 * transfer window. No dialog is built here: each is made when its factory runs.
 */
#include "orvane/commdialogs/CallDialogs.h"

#include "orvane/commdialogs/frmAcceptCall.h"
#include "orvane/commdialogs/frmCallUser.h"
#include "orvane/commdialogs/frmMissedCallMessage.h"
#include "orvane/commdialogs/frmRoster.h"
#include "orvane/commdialogs/frmSendMessage.h"
#include "orvane/commdialogs/frmWaitForAnswer.h"
#include "orvane/commdialogs/frmWrapupConferencePBX.h"
#include "orvane/shell/clsModalFormContainer.h"

namespace commdialogs {

void RegisterCallDialogs()
{
    using Stack = clsModalFormContainer;
    Stack::SetFormFactory(AcceptCallForm::kFormType, [] { return new frmAcceptCall; });
    Stack::SetFormFactory(CallUserForm::kFormType, [] { return new frmCallUser; });
    Stack::SetFormFactory(MissedCallForm::kFormType, [] { return new frmMissedCallMessage; });
    Stack::SetFormFactory(SendMessageForm::kFormType, [] { return new frmSendMessage; });
    Stack::SetFormFactory(kWaitForAnswerFormType, [] { return new frmWaitForAnswer; });
    Stack::SetFormFactory(WrapupForm::kFormType, [] { return new frmWrapupConferencePBX; });
    // The roster stands outside the stack, so it has no form type; the maker gives it a parent and
    // passes ownership to the caller through the unique_ptr.
    RegisteredCallDialogs().Roster = [](QWidget* owner) -> std::unique_ptr<TransferRoster> {
        return std::make_unique<frmRoster>(owner);
    };
}

}  // namespace commdialogs
