#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "renewick/Renewick.h"

class CustomButton;

// The updater's one window: it drives one update of the Update object from
// libRenewick.so, shows each stage and the download's progress, lets the user
// ask for a stop, and starts the client again after a successful update when
// the user presses OK. Closing it releases the object, which waits for a
// running update to end.
class frmMain : public QWidget {
public:
    // Makes a new Update with one reference for the caller; null when it
    // cannot.
    using UpdateFactory = std::function<renewick::IUpdate*()>;
    // The Update object of libRenewick.so, made by its class object.
    static renewick::IUpdate* CreateUpdate();

    // Loads the form: the versions come from the command line. Throws
    // std::runtime_error when no Update object can be made.
    explicit frmMain(const QString& commandLine, const UpdateFactory& createUpdate = CreateUpdate,
                     QWidget* parent = nullptr);
    ~frmMain() override;

    // The status text after an update ended with the code, for the version
    // offered; downloadPage is the product's download page, or empty.
    static QString CompletedStatus(std::int32_t vErrorCode, const QString& availableVersion,
                                   const QString& downloadPage);

    // The handlers of the object's events.
    void m_Update_OnUpdateStarted();
    void m_Update_OnDownloadStarted(const QString& vFileName, std::int32_t vFileSize);
    void m_Update_OnDownloadProgress(std::int32_t vCurrentPosition);
    void m_Update_OnDownloadCompleted();
    void m_Update_OnUnpackStarted();
    void m_Update_OnUnpackCompleted();
    void m_Update_OnRegisterComponents();
    void m_Update_OnUpdateCompleted(std::int32_t vErrorCode);

    // Null once the form has been unloaded.
    renewick::IUpdate* m_Update = nullptr;

    QLabel* ctrlImage;
    QLabel* ctrlTitleLabel;
    QLabel* ctrlNote;
    QLabel* Label1;
    QLabel* ctrlStatus;
    QProgressBar* ctrlProgressBar;
    CustomButton* ctrlCancelButton;
    CustomButton* ctrlOKButton;
    QTimer* ctrlStartTimer;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class EventSink;

    void Form_Load(const QString& commandLine, const UpdateFactory& createUpdate);
    void Form_Unload();
    void ctrlStartTimer_Timer();
    void ctrlCancelButton_Click();
    void ctrlOKButton_Click();
    void ShowDownloadStatus(std::uint32_t position);

    std::unique_ptr<EventSink> m_Sink;
    std::uint32_t m_SinkCookie = 0;
    QString m_FileName;
    // The archive's size and the download's position are byte counts; the
    // library hands them over as 32-bit integers, so they are read unsigned.
    std::uint32_t m_FileSize = 0;
    // The bar's int holds the counts shifted right by this many bits.
    int m_BarShift = 0;
    std::int32_t m_Result = renewick::ECSucceeded;
};
