// Orvane: the client program. Everything it does starts in MainModule::Main
// and runs on events of the window thread.
#include <QApplication>

#include "orvane/shell/MainModule.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/clsModalFormContainer.h"
#include "orvane/program/ProgramParts.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Orvane"));
    // The sign-in window goes before the main window comes: the program ends
    // when the start-up says so, not with its last window.
    application.setQuitOnLastWindowClosed(false);
    orvane::RegisterProgramParts();
    bool ended = false;
    RegisteredStartUpServices().EndProgram = [&ended] {
        ended = true;
        QCoreApplication::quit();
    };
    MainModule::Main();
    // Without an engine the start-up has already said so and ended.
    const int result = ended ? 1 : application.exec();
    MainModule::ReleaseEngine();
    MainModule::g_ModalForms.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MainModule::g_Engine.reset();
    return result;
}
