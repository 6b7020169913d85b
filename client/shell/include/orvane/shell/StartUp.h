#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "orvane/engine/EngineConnection.h"

class ModalDialog;
class clsCorvex;
class frmLogin;
class frmMDIMain;

// Plays the ring-tone wave files of the call dialogs, once each time.
class RingTonePlayer {
public:
    virtual ~RingTonePlayer() = default;
    // False when the computer has no sound output.
    virtual bool HasOutputDevice() const = 0;
    // Starts the file without waiting for it; stops what this player played before.
    virtual void Play(const QString& fileName) = 0;
    virtual void Stop() = 0;
};

// The player on the desktop's sound output.
std::unique_ptr<RingTonePlayer> MakeDesktopRingTonePlayer();

// What the start-up takes from the program; every entry may stay empty, and
// then the default stands (no conferencing device, the desktop's player, the
// desktop's handler for documents, the end of the application's event loop).
struct StartUpServices {
    // Makes the conferencing client and starts its device, when a sign-in
    // builds the main window.
    std::function<void()> StartConferencing;
    // Stops the conferencing client's device, when there is one, and lets it go.
    std::function<void()> StopConferencing;
    std::function<std::unique_ptr<RingTonePlayer>()> RingTones;
    // Opens a local file with the desktop's handler; false when that failed.
    std::function<bool(const QString& path)> OpenDocument;
    // The program has no window and no engine object left.
    std::function<void()> EndProgram;
};

StartUpServices& RegisteredStartUpServices();

// The client's start-up and sign-in: the engine objects, the sign-in window,
// the outcome of a sign-in, the ring tones and the help file.
namespace MainModule {

// Where the user downloads the client by hand when the updater cannot start.
inline constexpr char kDownloadAddress[] = "http://www.velmora.com/download";

// The client's way to the engine, made once by Main.
inline std::unique_ptr<engine::EngineConnection> g_Engine;
// Holder of the engine's root object with its events; none between
// ReleaseEngine and the next Main (or the next sign-in attempt after the
// engine left).
inline clsCorvex* g_Corvex = nullptr;
// The credentials carried to the engine; none after a successful sign-in.
inline engine::EngineRef<corvexapi::ISecuredOptions> g_SecuredOptions;
// The sign-in window; none once the main window is up.
inline QPointer<frmLogin> g_LoginFrm;
// The application's help-file setting (the engine's help file).
inline QString g_HelpFile;

// Program entry, and again after a sign-out that was not an exit.
void Main();
// The outcome of a sign-in attempt.
void OnLogInResult(bool vCancelled, bool vSucceeded, const QString& vErrorDescription);
// Stops the conferencing device and gives back the engine's objects.
void ReleaseEngine();
// The engine asks for a new password during sign-in.
void ShowChangePassword();
void PlayRingTone(const QString& vFileName);
void StopRingTone();
// The next ring tone makes its player afresh from the registered services.
void ResetRingTonePlayer();
void ShowHelp();

// The root object, or none.
engine::EngineRef<corvexapi::ICorvex> RootObject();
// The main window while it is up.
frmMDIMain* MainWindow();
// A message box shown as a modal window of its own, then unloaded.
void ShowPlainBox(bool vError, const QString& vMessage);
// Makes the root object and the credentials object when they are missing;
// false when the engine cannot be reached.
bool CreateEngineObjects();
// The engine left the bus: the main window goes, and the sign-in window comes
// back with a message.
void OnEngineLeft();
// A call to the engine failed (the engine's error, a time-out): the user is
// told where the client shows messages now. The engine leaving the bus is
// told by OnEngineLeft and is not reported here.
void OnCallFailed(const QString& vErrorName, const QString& vWhat, const QString& vMessage);
// Shows an error of the engine's work without blocking: an error box on the
// dialog stack while the main window is up, else the sign-in window's message
// board; only logged when neither is there. While an earlier report on the
// stack is open or waiting to be shown, a new one is only logged, so that a
// burst of failures gives one box. False when nothing was shown.
bool ReportEngineFailure(const QString& vMessage);
// A message box on the dialog stack that may be interrupted; with
// vWaitForStack it is kept until the stack can take it, else it is dropped
// while the top dialog may not be interrupted. None without a stack.
std::shared_ptr<ModalDialog> StackMessageBox(bool vError, const QString& vMessage, bool vWaitForStack);
// The engine ended the session without the user asking (an OnLogOut outside a
// sign-out): the main window, its conference and dialogs go, and a fresh
// sign-in window shows the event's description.
void OnSessionLost(const QString& vErrorDescription);
// Ends the program when it has no window and no engine object left.
void EndProgramWhenIdle();

}  // namespace MainModule
