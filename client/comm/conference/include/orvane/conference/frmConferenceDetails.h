#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

#include "orvane/commdialogs/FormTimer.h"
#include "orvane/controls/ScrollGraph.h"
#include "orvane/controls/cSlider.h"
#include "orvane/engine/EngineConnection.h"
#include "orvane/shell/ConferenceWindow.h"
#include "orvane/shell/LowerPane.h"

class clsControlSize;
class frmDetachedRemoteVideo;

namespace conference {
class ConferenceGrid;
class frmSharingControls;
}

// The lower form of the conference page: the conference of the active line
// with its participants, the call history with the other party, the
// application-sharing row, the remote-video and volume controls (only for the
// conferencing application, device 1) and live statistics with three traffic
// graphs. One exists while the user is signed in; the main window shows it
// under the device pane. Everything runs on the window thread.
class frmConferenceDetails : public QWidget, public LowerPane, public ConferenceWindow {
    Q_OBJECT
public:
    // EGlimraStatus values.
    enum GlimraStatus { ASUnknown = 0, ASNotActive, ASCapturing, ASCapturingAllowControl, ASDisplaying,
                        ASDisplayingAllowControl };
    static constexpr int kMonitorInterval = 500;
    static constexpr int kProgressMilliseconds = 5000;

    explicit frmConferenceDetails(engine::EngineRef<corvexapi::ICorvex> corvex, QWidget* parent = nullptr);
    ~frmConferenceDetails() override;

    // The lower-form protocol of the main window.
    QWidget* Form() override { return this; }
    void SetMaxHeight(int vHeight) override;
    void Clear() override {}

    // The conference window's protocol of the engine's events.
    void ConferenceStarted(const engine::EngineRef<corvexapi::IConferenceData>& vConference) override;
    void ConferenceClosed() override;
    void RefreshRoster() override;
    bool IsShown() const override { return isVisible(); }
    void GlimraStarted(bool vIsStarted, int vErrorNum, const QString& vErrorDesc) override;
    void GlimraStopped() override;
    void DisplayStatus() override;

    void RefreshCallHistory(const QString& vOtherUserID);
    void ClearParticipantsList();
    void RefreshApplications();
    void ClearApplications();
    void RefreshMediaStatus();
    void SetDataGraphScale();
    // The device pane's calls: the tab strip shown once, the remote video
    // enabled or not for the detached window.
    void ShowTabStrip();
    void EnableRemoteVideo(bool vEnable);
    // Selects the tab of a key ("Participants", "Voice", ...) as the user does;
    // false when there is no such tab.
    bool SelectTab(const QString& key);
    bool HasTab(const QString& key) const;

    // A per-tick byte count as the graph's value: kbit/s by the scale, rounded
    // halves to even and kept within the graph's range.
    static int GraphValue(int bytes, double scale, const ScrollGraph& graph);

    // The conference window of the signed-in user's main window, or none.
    static frmConferenceDetails* OfMainWindow();

    // The time now as an automation date (days since 30 December 1899, local
    // time); tests set their own clock.
    std::function<double()> m_Now;

    engine::EngineRef<corvexapi::IConferenceData> m_ConferenceData;
    std::unique_ptr<frmDetachedRemoteVideo> m_DetachedRemoteVideoFrm;
    std::unique_ptr<clsControlSize> m_ControlSize;
    qint32 m_LastBandwidth = 0;
    double m_GraphScale = 0;
    double m_MonitorSeconds = 0;

    QWidget* ctrlImage = nullptr;
    QLabel* ctrlTitleLabel = nullptr;
    // Stop Sharing and Show while the user shares on a desktop without a tray.
    std::unique_ptr<conference::frmSharingControls> m_SharingControls;
    QTabWidget* ctrlMainTab = nullptr;
    QWidget* ctrlParticipantsPanel = nullptr;
    QWidget* ctrlGlimraPanel = nullptr;
    QWidget* ctrlCallHistoryPanel = nullptr;
    QWidget* ctrlVideoPanel = nullptr;
    QWidget* ctrlVoicePanel = nullptr;
    QWidget* ctrlStatisticPanel = nullptr;
    conference::ConferenceGrid* ctrlParticipants = nullptr;
    conference::ConferenceGrid* ctrlCallHistoryView = nullptr;
    conference::ConferenceGrid* ctrlApplications = nullptr;
    std::unique_ptr<commdialogs::FormTimer> ctrlTabRefreshTimer;
    std::unique_ptr<commdialogs::FormTimer> ctrlGlimraRefresh;
    std::unique_ptr<commdialogs::FormTimer> ctrlStatusMonitorTimer;

    // Voice and video.
    QGroupBox* frmReceivingVideo = nullptr;
    cSlider* ctrlVideoQuality = nullptr;
    QCheckBox* ctrlDetachRemoteVideo = nullptr;
    QGroupBox* frmVolumeControl = nullptr;
    QCheckBox* ctrlVoiceActive = nullptr;
    cSlider* ctrlSpeakerVolume = nullptr;
    QCheckBox* ctrlMicrophoneActive = nullptr;
    cSlider* ctrlMicrophoneVolume = nullptr;

    // Statistics.
    ScrollGraph* ctrlVideoGraph = nullptr;
    ScrollGraph* ctrlVoiceGraph = nullptr;
    ScrollGraph* ctrlDataGraph = nullptr;
    std::array<QLabel*, 5> ctlGlimraScale{};
    QLabel* ctrlElapsedTime = nullptr;
    QLabel* ctrlVideoActiveStatus = nullptr;
    QLabel* ctrlVideoNotActiveStatus = nullptr;
    QLabel* ctrlVideoSecured = nullptr;
    QLabel* ctrlVideoNotSecured = nullptr;
    QLabel* ctrlVoiceActiveStatus = nullptr;
    QLabel* ctrlVoiceNotActiveStatus = nullptr;
    QLabel* ctrlVoiceSecured = nullptr;
    QLabel* ctrlVoiceNotSecured = nullptr;
    QLabel* ctrlDataActiveStatus = nullptr;
    QLabel* ctrlDataNotActiveStatus = nullptr;
    QLabel* ctrlDataSecured = nullptr;
    QLabel* ctrlDataNotSecured = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The heading follows the title the main window gives the pane.
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTitleStrip();
    void BuildTabs();
    void BuildVoiceAndVideo();
    void BuildStatistics();
    void Load();
    void InitParticipantsList();
    void InitCallHistoryList();
    void InitApplicationsList();
    void AddTabs();

    void ctrlMainTab_TabSelected(int index);
    void ctrlTabRefreshTimer_Timer();
    void ctrlGlimraRefresh_Timer();
    void ctrlStatusMonitorTimer_Timer();
    bool ctrlApplications_RequestEdit(int row, const QString& key);
    void ctrlApplications_AfterCommitEdit(int row, const QString& key);
    void SpeakerVolume_Scroll(int lPos);
    void MicrophoneVolume_Scroll(int lPos);
    void VideoQuality_Scroll(int lPos);
    void ctrlDetachRemoteVideo_Click();
    void DetachedRemoteVideo_MenuClick(int vIndex, const QString& vKey, bool vChecked);
    // Fills the voice controls or the quality slider from the conferencing client.
    void FillVoiceControls();
    void FillVideoQuality();

    engine::EngineRef<corvexapi::IConferenceManager> ConferenceManager() const;
    engine::EngineRef<corvexapi::IApplicationSharing> Sharing() const;
    engine::EngineRef<corvexapi::IStatus> UserStatus() const;
    int ActiveLine() const;
    int SliderStep() const;
    void SetApplicationProgress(const QString& progress);
    // The main window goes while the user shares and comes back when sharing
    // stops, the conference closes or the engine leaves.
    void HideMainWindow();
    void ShowSharingControls();
    void RestoreMainWindow();
    void SetElapsed(double startTime);
    void SetMediaImages(bool videoActive, bool voiceActive, bool dataActive, bool videoSecured, bool voiceSecured,
                        bool dataSecured);
    double Now() const;

    engine::EngineRef<corvexapi::ICorvex> m_Corvex;
    int m_Device = 0;
    int m_DesktopImage = -1;
    QString m_MonitorTag = QStringLiteral("0");
    // Counts ConferenceClosed. Engine calls run no events, so a close comes
    // between handlers; a handler that reads in several calls still drops
    // what it read once a close has come in its course (a failed call's
    // report runs inside the call), so the closed window keeps its empty figures.
    quint64 m_Closings = 0;
    // The main window this window hid for the user's own sharing.
    QPointer<QWidget> m_HiddenMainWindow;

    // Dragging the title strip moves the window's top edge.
    bool m_Dragging = false;
    int m_DragStartY = 0;
    int m_DragStartHeight = 0;
    bool m_InResize = false;
};
