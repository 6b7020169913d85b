#pragma once

#include <QRect>
#include <QString>

#include <array>

#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/ModalDialog.h"

class CustomButton;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QTreeWidget;

// The geometry of the options dialog as plain arithmetic, so that it can be
// checked case by case. Pixels of the dialog for the panels, twips of a page
// for what lies inside it.
namespace OptionsLayout {

struct Panels {
    QRect Tree;
    QRect Page;
    QRect Apply;
    QRect Cancel;
};

// The tree on the left above the buttons, the page beside it, Apply and Cancel
// centred under both with 10 pixels between them.
Panels LayoutPanels(int innerWidth, int innerHeight, int treeWidth, int applyWidth, int cancelWidth,
                    int buttonHeight);

struct Page {
    int FrameWidth = 0;
    int FrameHeight = 0;
    // Width of the introductory text and the right end of the rules; 0 for a
    // page whose frame is all that is arranged.
    int TextWidth = 0;
    int RuleEnd = 0;
};

// Page `n` (0 to 5) of `pageWidth` x `pageHeight` twips whose frame starts at
// `frameTop` and whose text starts at `textLeft`.
Page ArrangePage(int n, int pageWidth, int pageHeight, int frameTop, int textLeft);

}  // namespace OptionsLayout

// The options dialog (dialog type 5 of the dialog stack, never interrupted):
// the conferencing device and connection speed, the ring tone with a preview,
// the personal data of the user's record and the two answer messages. Apply
// writes the changes to the engine and closes the dialog through the stack;
// Cancel closes it without writing. Categories are numbered 1 to 6 and shown
// as pages 0 to 5.
class frmOptions : public ModalDialog {
    Q_OBJECT
public:
    static constexpr int kFormType = 5;
    static constexpr int kCategories = 6;
    // Item data roles of the lists: the item's key, and for ring tones the
    // tone's id and replay interval in seconds, for devices the device number.
    static constexpr int kKeyRole = Qt::UserRole;
    static constexpr int kIdRole = Qt::UserRole + 1;
    static constexpr int kReplayRole = Qt::UserRole + 2;
    static constexpr int kTagRole = Qt::UserRole;

    // Reads the engine's values from `corvex` (the program's root object
    // unless given) and fills every page.
    explicit frmOptions(engine::EngineRef<corvexapi::ICorvex> corvex = {}, QWidget* parent = nullptr);
    ~frmOptions() override;

    int FormType() const override { return kFormType; }
    bool CanBeInterrupted() const override { return false; }

    // Shows category `c` (1 to 6).
    void SwitchCategory(int c);
    void ShowDeviceDetails(const engine::EngineRef<corvexapi::IConferencingDevice>& vConfDevice,
                           const QString& vIPAddress);
    void UpdateRingTonePreview(bool vStart, bool vReplay);
    void LayoutPanels();
    void ArrangePage(int n);

    // The handlers, as the controls run them.
    void ApplyChangesClick();
    void CancelClick();
    void PlayClick();
    void StopClick();
    void TimerTick();

    int m_CurrentCategory = 1;
    // Index 1..6: true from load until the user first opens the category.
    std::array<bool, kCategories + 1> m_NotYetShown{};
    bool m_UserDataChanged = false;

    QTreeWidget* ctrlOptions;
    std::array<QWidget*, kCategories> ctrlPanel{};
    std::array<QFrame*, kCategories> ctrlFrame{};
    std::array<QLabel*, kCategories> lblHeading{};
    std::array<QLabel*, kCategories> lblIntro{};
    // The four links of page 0: categories 5, 2, 3 and 4.
    std::array<QLabel*, 4> lblLinks{};
    CustomButton* ctrlApplyChangesButton;
    CustomButton* ctrlCancelButton;

    QComboBox* ctrlConfDevices;
    QLabel* lblManufacturer;
    QLabel* lblDeviceType;
    QLabel* lblStandards;
    QLabel* lblAudioCodecs;
    QLabel* lblVideoCodecs;
    QLabel* lblIPAddress;
    QLineEdit* ctrlDeviceIPAddress;
    QLabel* lblConnectionSpeed;
    QComboBox* ctrlConnectionSpeed;

    QComboBox* ctrlRingTones;
    CustomButton* ctrlPlay;
    CustomButton* ctrlStop;
    QTimer* ctrlTimer;

    QLineEdit* ctrlFirstName;
    QLineEdit* ctrlLastName;
    QLineEdit* ctrlAddress;
    QLineEdit* ctrlCity;
    QComboBox* ctrlState;
    QLineEdit* ctrlZip;
    QComboBox* ctrlCountry;
    QComboBox* ctrlTimeZone;
    QLineEdit* ctrlHomePhone;
    QLineEdit* ctrlBusinessPhone;
    QLineEdit* ctrlCellPhone;
    QLineEdit* ctrlEMail;
    QPlainTextEdit* ctrlNoAnswerMsg;
    QPlainTextEdit* ctrlBusySignalMsg;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPages();
    void BuildDevicePage(QFrame* frame);
    void BuildRingTonePage(QFrame* frame);
    void BuildPersonalDataPage(QFrame* frame);
    void BuildAnswerMessagePage(QFrame* frame);
    void FillOptions();
    void FillDevicesAndTones();
    void FillPersonalData();
    void UserDataEdited();
    void ConfDevicesClick();
    void RingTonesClick();
    void StopPreview();

    engine::EngineRef<corvexapi::ICorvex> m_Corvex;
    engine::EngineRef<corvexapi::IOptions> m_Options;
    // The device, address and ring tone that the engine held at load.
    int m_StoredDevice = 0;
    QString m_StoredIPAddress;
    // A region value of the user record and the list position it loaded
    // with. While the list stays there, Apply writes the value back as it was
    // stored: one the list does not hold shows the placeholder, and an edit of
    // another personal field must not erase it.
    struct StoredChoice {
        int index = -1;
        QVariant value;
    };
    StoredChoice m_StoredState;
    StoredChoice m_StoredCountry;
    StoredChoice m_StoredTimeZone;
};
