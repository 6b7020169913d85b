// The root object's call events: a failed outgoing call, an incoming call,
// a conference's change of status and the server's request for a wrap-up;
// and whether a line holds a conference.
#include <QLoggingCategory>

#include "CommandObjects.h"
#include "orvane/shell/CallDialogs.h"
#include "orvane/shell/ConferenceWindow.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/clsCorvex.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/shell/frmMessageBox.h"

using namespace MainModule;

namespace {

Q_LOGGING_CATEGORY(lcCalls, "zarno.client.calls")

constexpr int kCSNone = 0;
constexpr int kCSEstablishing = 1;
constexpr int kCSStarted = 2;
constexpr int kCSOnHold = 4;
constexpr int kCSClosed = 7;
constexpr int kCTClientAgent = 1;
constexpr int kCTPBX = 3;
constexpr int kCRPrimary = 1;
constexpr int kCRCaller = 4;
constexpr int kSITContactCenter = 1;
constexpr int kSITCommunicationCenter = 2;

using ConferenceData = engine::EngineRef<corvexapi::IConferenceData>;

using ConferenceManager = engine::EngineRef<corvexapi::IConferenceManager>;
using orvane::commands::ConferenceManagerOf;

ConferenceData DataOfLine(const ConferenceManager& manager, int vLine)
{
    // The engine has two lines; nothing else is asked of it.
    if (vLine != 1 && vLine != 2) {
        return {};
    }
    return manager.Object<corvexapi::IConferenceData>(&corvexapi::IConferenceManager::GetConferenceData, vLine);
}

ConferenceData DataOfLine(const engine::EngineRef<corvexapi::ICorvex>& corvex, int vLine)
{
    return vLine == 1 || vLine == 2 ? DataOfLine(ConferenceManagerOf(corvex), vLine) : ConferenceData();
}

// Closes every stacked or kept dialog that `closes` picks.
template <class Pick>
void CloseForms(Pick closes)
{
    if (!g_ModalForms) {
        return;
    }
    for (const auto& form : g_ModalForms->Forms()) {
        if (closes(*form)) {
            g_ModalForms->CloseForm(form.get());
        }
    }
}

void CloseWaitDialogs()
{
    CloseForms([](const ModalDialog& form) { return form.FormType() == kWaitForAnswerFormType; });
}

// The missed-call kind of an engine code of a failed call; 0 for none.
int MissedCallType(int vErrorCode)
{
    switch (vErrorCode) {
        case 103:
            return 4;  // ITMissedCallBusyMsg
        case 104:
            return 5;  // ITMissedCallNoAnswer
        case 105:
            return 7;  // ITMissedCallOutOfOffice
        case 106:
            return 6;  // ITMissedCallAfterHours
        default:
            return 0;
    }
}

void SetEnabled(int entry, bool enabled)
{
    CommandState[entry].Enabled = enabled;
}

}  // namespace

bool clsCorvex::InConference() const
{
    const ConferenceManager manager = ConferenceManagerOf(m_Corvex);
    for (const int line : {1, 2}) {
        const ConferenceData data = DataOfLine(manager, line);
        if (!data) {
            continue;
        }
        const int status = data.Property<int>("Status");
        if (status != kCSNone && status != kCSClosed) {
            return true;
        }
    }
    return false;
}

void clsCorvex::OnCallUserResponse(bool vSucceeded, const QString& vUserID, const QString& vName, int vErrorCode,
                                   const QString& vErrorDescription)
{
    // Success: the conference's own events follow.
    if (vSucceeded || !g_ModalForms) {
        return;
    }
    // Only the wait dialog of the call goes; whatever else is open stays.
    CloseWaitDialogs();
    const int type = MissedCallType(vErrorCode);
    if (type != 0) {
        const auto form = g_ModalForms->CreateModalForm(MissedCallForm::kFormType);
        auto* missed = dynamic_cast<MissedCallForm*>(form.get());
        if (missed == nullptr) {
            return;
        }
        missed->SetMissedCall(vUserID, vName, vErrorDescription, type);
        g_ModalForms->ActivateFormWhenPossible(MissedCallForm::kFormType);
        return;
    }
    const auto form = g_ModalForms->CreateModalForm(frmMessageBox::kFormType);
    auto* box = qobject_cast<frmMessageBox*>(form.get());
    if (box == nullptr) {
        return;
    }
    box->ShowError(QStringLiteral("Call user failed. ") + vErrorDescription);
    box->SetCanBeInterrupted(true);
    g_ModalForms->ActivateFormWhenPossible(frmMessageBox::kFormType);
}

void clsCorvex::OnAcceptCall(int vLine, const QString& vUserID, const QString& vName, const QString& vDescription)
{
    const ConferenceData data = DataOfLine(m_Corvex, vLine);
    if (!data) {
        qCWarning(lcCalls) << "an incoming call on line" << vLine << "without a conference there; ignored";
        return;
    }
    if (!g_ModalForms) {
        return;
    }
    // Pushed over whatever is open, which keeps its business; a dialog that
    // may not be interrupted keeps the call waiting until it closes.
    const auto form = g_ModalForms->CreateModalForm(AcceptCallForm::kFormType);
    auto* accept = dynamic_cast<AcceptCallForm*>(form.get());
    if (accept == nullptr) {
        return;
    }
    QString info = QStringLiteral("Line ") + frmMDIMain::NumberText(data.Property<int>("Line")) + QStringLiteral("\r\n");
    switch (data.Property<int>("SiteType")) {
        case kSITContactCenter:
            info += QStringLiteral("Incomming Call Center call");
            break;
        case kSITCommunicationCenter:
            info += QStringLiteral("Incomming Internal call");
            break;
        default:
            break;
    }
    accept->SetCall(vLine, vUserID, vName, info, vDescription);
    g_ModalForms->ActivateFormWhenPossible(AcceptCallForm::kFormType);
}

void clsCorvex::OnConferenceStatusChanged(int vLine)
{
    if (vLine != 1 && vLine != 2) {
        qCWarning(lcCalls) << "a status change of line" << vLine << "which the engine does not have; ignored";
        return;
    }
    const ConferenceData data = DataOfLine(m_Corvex, vLine);
    // The wait dialog goes when its own call's line changes (the line of the
    // caller's conference, or a line whose conference is gone), and the
    // incoming-call dialog of this line goes; other dialogs keep their business.
    const bool callersLine = !data || data.Property<int>("Role") == kCRCaller;
    CloseForms([&](const ModalDialog& form) {
        if (form.FormType() == kWaitForAnswerFormType) {
            return callersLine;
        }
        const auto* accept = dynamic_cast<const AcceptCallForm*>(&form);
        return accept != nullptr && accept->CallLine() == vLine;
    });
    if (!data) {
        return;
    }
    frmMDIMain* main = MainWindow();
    if (main == nullptr) {
        return;
    }
    const int status = data.Property<int>("Status");
    // An unstarted call that now starts or ends needs no way out of its own.
    if (main->m_UnstartedLine == vLine && status != kCSEstablishing) {
        main->m_UnstartedLine = 0;
    }
    // The conference window follows the line's conference first: a closed
    // line's data stays readable for it.
    if (ConferenceWindow* window = AsConferenceWindow(main->m_ConferenceDetailsFrm)) {
        if (status == kCSStarted) {
            window->ConferenceStarted(data);
        } else if (status == kCSClosed) {
            window->ConferenceClosed();
        }
    }
    main->ActivateObject(sotActiveConferences);
    const int role = data.Property<int>("Role");
    const auto remoteVideo = [main](bool activate) {
        if (main->m_ActiveConferencesFrm != nullptr) {
            main->m_ActiveConferencesFrm->ActivateRemoteVideo(activate);
        }
    };
    switch (status) {
        case kCSStarted: {
            const int lineEntry = vLine == 1 ? cmdLine1 : cmdLine2;
            if (CommandState[lineEntry].Visible) {
                CommandState[lineEntry].Enabled = true;
                CommandState[lineEntry].Checked = true;
            }
            SetEnabled(cmdOptions, false);
            SetEnabled(cmdCall, false);
            SetEnabled(cmdHangUp, true);
            const int type = data.Property<int>("Type");
            const bool transferable = role == kCRPrimary && (type == kCTPBX || type == kCTClientAgent);
            SetEnabled(cmdTransfer, transferable);
            SetEnabled(cmdHoldOn, transferable);
            remoteVideo(true);
            break;
        }
        case kCSOnHold:
            if (role == kCRPrimary) {
                SetEnabled(cmdTransfer, false);
                SetEnabled(cmdHoldOn, false);
                SetEnabled(cmdHangUp, false);
                SetEnabled(cmdReturn, true);
            }
            remoteVideo(false);
            break;
        case kCSClosed:
            for (const int line : {cmdLine1, cmdLine2}) {
                CommandState[line].Enabled = false;
                CommandState[line].Checked = false;
            }
            for (const int entry : {cmdHangUp, cmdTransfer, cmdHoldOn, cmdReturn}) {
                SetEnabled(entry, false);
            }
            SetEnabled(cmdOptions, true);
            SetEnabled(cmdCall, true);
            remoteVideo(false);
            break;
        default:
            break;
    }
    main->RefreshToolbarAndMenu();
}

void clsCorvex::OnConferenceWrapupRequest(int vLine)
{
    const ConferenceData data = DataOfLine(m_Corvex, vLine);
    if (!data || data.Property<int>("SiteType") != kSITCommunicationCenter || !g_ModalForms) {
        return;
    }
    const auto form = g_ModalForms->CreateModalForm(WrapupForm::kFormType);
    auto* wrapup = dynamic_cast<WrapupForm*>(form.get());
    if (wrapup == nullptr) {
        return;
    }
    wrapup->SetWrapup(vLine, QStringLiteral("Conference on Line ") + frmMDIMain::NumberText(vLine) +
                                 QStringLiteral(" ended. Please wrapup the conference."));
    // The server waits for its wrap-up: while a dialog that may not be
    // interrupted is open, the wrap-up is shown as soon as it closes.
    g_ModalForms->ActivateFormWhenPossible(WrapupForm::kFormType);
}

namespace {

ConferenceWindow* ConferenceDetails()
{
    frmMDIMain* main = MainWindow();
    return main != nullptr ? AsConferenceWindow(main->m_ConferenceDetailsFrm) : nullptr;
}

}  // namespace

void clsCorvex::OnConferenceRosterChanged(int)
{
    if (ConferenceWindow* window = ConferenceDetails(); window != nullptr && window->IsShown()) {
        window->RefreshRoster();
    }
}

void clsCorvex::OnGlimraStart(bool vSucceeded, int vErrorCode, const QString& vErrorDescription)
{
    if (ConferenceWindow* window = ConferenceDetails()) {
        window->GlimraStarted(vSucceeded, vErrorCode, vErrorDescription);
    }
}

void clsCorvex::OnGlimraStop()
{
    if (ConferenceWindow* window = ConferenceDetails()) {
        window->GlimraStopped();
    }
}

void clsCorvex::OnGlimraInvite()
{
    if (ConferenceWindow* window = ConferenceDetails()) {
        window->DisplayStatus();
    }
    // An invitation to view another participant's screen is always taken.
    orvane::commands::SharingOf(m_Corvex).Invoke(&corvexapi::IApplicationSharing::Join);
}

void clsCorvex::OnGlimraParamsChanged()
{
    if (ConferenceWindow* window = ConferenceDetails()) {
        window->DisplayStatus();
    }
}
