#pragma once

#include <QString>

#include <memory>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/CallDialogs.h"
#include "orvane/shell/ModalDialog.h"

class CustomButton;

namespace commdialogs {
class FormTimer;
class TextBox;
}

// Offers an incoming call (dialog type 1; may be interrupted) and rings: the
// selected ring tone 100 ms after the dialog first shows and then every
// ReplayInterval seconds. Accept and Reject stop the ring, close the dialog
// and answer the engine for the dialog's line. An accepted call whose
// conference has not started after kJoinLimitMs can be hung up.
class frmAcceptCall : public ModalDialog, public AcceptCallForm {
    Q_OBJECT
public:
    explicit frmAcceptCall(QWidget* parent = nullptr);
    ~frmAcceptCall() override;

    // How long a conference may take to start after the call was accepted.
    static constexpr int kJoinLimitMs = 60000;

    int FormType() const override { return AcceptCallForm::kFormType; }
    bool CanBeInterrupted() const override { return true; }
    void SetCall(int vLine, const QString& vUserID, const QString& vName, const QString& vCallInfo,
                 const QString& vDescription) override;
    int CallLine() const override { return m_Line; }

    int m_Line = 0;
    QString m_UserID;

    std::unique_ptr<commdialogs::FormTimer> ctrlTimer;
    commdialogs::TextBox* ctrlUser;
    commdialogs::TextBox* ctrlCallInfo;
    commdialogs::TextBox* ctrlDescription;
    CustomButton* ctrlAccept;
    CustomButton* ctrlReject;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StartRinging();
    void TimerTick();
    void Answer(bool vAccept);
    static void WatchJoin(int vLine);
    void StopRinging();

    bool m_RingingStarted = false;
    // The selected ring tone, held while the dialog rings.
    engine::EngineRef<corvexapi::IRingToneData> m_RingTone;
    QString m_RingFile;
    int m_ReplayInterval = 0;
};
