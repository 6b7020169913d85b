// Orvane: the client program. Everything it does starts in MainModule::Main
// and runs on events of the window thread.
#include <QApplication>

#include "commdialogs/CallDialogs.h"
#include "commpages/PagesRegistration.h"
#include "conference/clsConferencingClient.h"
#include "conference/frmConferenceDetails.h"
#include "conference/frmConferenceHardware.h"
#include "conference/frmConferenceNetMeeting.h"
#include "orvane/MainModule.h"
#include "orvane/PageForms.h"
#include "orvane/StartUp.h"
#include "orvane/clsCorvex.h"
#include "orvane/clsModalFormContainer.h"

namespace {

// The forms and the conferencing client that live outside the client shell.
void RegisterParts()
{
    commdialogs::RegisterCallDialogs();
    commpages::RegisterPages();
    RegisteredPageForms().DevicePane = [](int device, QWidget* parent) -> std::unique_ptr<ConferencingDevicePane> {
        switch (device) {
            case 1:
                return std::make_unique<frmConferenceNetMeeting>(parent);
            case 2:
                return std::make_unique<frmConferenceHardware>(parent);
            default:
                return nullptr;
        }
    };
    RegisteredPageForms().ConferenceDetails = [](QWidget* parent) -> std::unique_ptr<LowerPane> {
        return std::make_unique<frmConferenceDetails>(MainModule::RootObject(), parent);
    };
    auto& services = RegisteredStartUpServices();
    services.StartConferencing = [] {
        auto client = std::make_unique<clsConferencingClient>(*MainModule::g_Engine);
        // Only a call the engine placed for an open conference is answered.
        client->SetEngineConferenceQuery(
            [] { return MainModule::g_Corvex != nullptr && MainModule::g_Corvex->InConference(); });
        MainModule::g_ConferencingClient = std::move(client);
        MainModule::g_ConferencingClient->InitConferencingDevice();
    };
    services.StopConferencing = [] {
        if (MainModule::g_ConferencingClient) {
            MainModule::g_ConferencingClient->UninitConferencingDevice();
            MainModule::g_ConferencingClient.reset();
        }
    };
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("Orvane"));
    // The sign-in window goes before the main window comes: the program ends
    // when the start-up says so, not with its last window.
    application.setQuitOnLastWindowClosed(false);
    RegisterParts();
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
