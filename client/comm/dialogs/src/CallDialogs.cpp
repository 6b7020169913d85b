#include "commdialogs/CallDialogs.h"

#include "commdialogs/frmAcceptCall.h"
#include "commdialogs/frmCallUser.h"
#include "commdialogs/frmMissedCallMessage.h"
#include "commdialogs/frmRoster.h"
#include "commdialogs/frmSendMessage.h"
#include "commdialogs/frmWaitForAnswer.h"
#include "commdialogs/frmWrapupConferencePBX.h"
#include "orvane/clsModalFormContainer.h"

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
    RegisteredCallDialogs().Roster = [](QWidget* owner) -> std::unique_ptr<TransferRoster> {
        return std::make_unique<frmRoster>(owner);
    };
}

}  // namespace commdialogs
