#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// What the client shell fills in the call, message and transfer dialogs, which
// live with the communication windows. The stacked ones come from the dialog
// stack (clsModalFormContainer::CreateModalForm with their type) and take their
// texts through these; the roster comes from the maker the program registers.

// frmCallUser (dialog type 2): the user to call.
class CallUserForm {
public:
    static constexpr int kFormType = 2;
    virtual ~CallUserForm() = default;
    // UserID and UserName, and the name in the heading.
    virtual void SetCallee(const QString& vUserID, const QString& vName) = 0;
};

// frmSendMessage (dialog type 7): the recipient.
class SendMessageForm {
public:
    static constexpr int kFormType = 7;
    virtual ~SendMessageForm() = default;
    virtual void SetRecipient(const QString& vUserID, const QString& vName) = 0;
};

// frmMissedCallMessage (dialog type 4): the user who was not reached, the
// engine's text of why, and the missed-call kind (4 to 7).
class MissedCallForm {
public:
    static constexpr int kFormType = 4;
    virtual ~MissedCallForm() = default;
    virtual void SetMissedCall(const QString& vUserID, const QString& vName, const QString& vUserMessage,
                               int vMessageType) = 0;
};

// frmAcceptCall (dialog type 1): an incoming call on a line.
class AcceptCallForm {
public:
    static constexpr int kFormType = 1;
    virtual ~AcceptCallForm() = default;
    virtual void SetCall(int vLine, const QString& vUserID, const QString& vName, const QString& vCallInfo,
                         const QString& vDescription) = 0;
    virtual int CallLine() const = 0;
};

// frmWaitForAnswer (dialog type 9): an outgoing call in progress.
inline constexpr int kWaitForAnswerFormType = 9;

// frmWrapupConferencePBX (dialog type 10): the wrap-up of a line's conference.
class WrapupForm {
public:
    static constexpr int kFormType = 10;
    virtual ~WrapupForm() = default;
    // The notice and ActiveLine.
    virtual void SetWrapup(int vLine, const QString& vText) = 0;
};

// frmRoster, the transfer-target window: filled for the active conference,
// then shown modally over its owner.
class TransferRoster {
public:
    virtual ~TransferRoster() = default;
    virtual void FillForTransfer() = 0;
    // Returns when the window is hidden.
    virtual void ShowModal() = 0;
};

struct CallDialogMakers {
    std::function<std::unique_ptr<TransferRoster>(QWidget* owner)> Roster;
};

// The makers the program registered; empty until it does (the Transfer
// button then opens nothing).
CallDialogMakers& RegisteredCallDialogs();
