/*
 * Plugs forms and the conferencing client into hooks that the shell calls later, and takes the
 * running client down again. Registration mostly stores lambdas; they read the MainModule globals
 * when called, not when stored, so it can run before MainModule::Main has set these. Closing works
 * from the windows down to the engine connection, which goes last.
 */
#include "orvane/program/ProgramParts.h"

#include <QCoreApplication>

#include "orvane/commdialogs/CallDialogs.h"
#include "orvane/commpages/PagesRegistration.h"
#include "conferencing/endpoint/DeviceSettings.h"
#include "conferencing/endpoint/LocalEndpoint.h"
#include "orvane/conference/clsConferencingClient.h"
#include "orvane/conference/frmConferenceDetails.h"
#include "orvane/conference/frmConferenceHardware.h"
#include "orvane/conference/frmConferenceNetMeeting.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/PageForms.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/clsCorvex.h"
#include "orvane/shell/clsModalFormContainer.h"
#include "orvane/shell/frmLogin.h"
#include "orvane/shell/frmMDIMain.h"
#include "platform/conferencing/ObjectFactory.h"

namespace orvane {

void RegisterProgramParts()
{
    commdialogs::RegisterCallDialogs();
    commpages::RegisterPages();
    // The conferencing application of this computer is the suite's own H.323
    // endpoint, which the engine calls when a conference starts. It uses the
    // devices its settings name, as the engine set them at sign-in.
    conferencing::SetEndpointMaker([] {
        conferencing::local::LocalEndpoint::Settings settings;
        // Read on each call of the maker, so an endpoint made after the settings change gets the
        // new devices.
        settings.media.Use(conferencing::local::ReadNamedDevices(platform::registry::Store::Default()));
        return std::make_shared<conferencing::local::LocalEndpoint>(settings);
    });
    RegisteredPageForms().DevicePane = [](int device, QWidget* parent) -> std::unique_ptr<ConferencingDevicePane> {
        // Device 1 or 2 gets a pane that the caller owns; another number, such as 0 or 3, gives
        // null, which the caller must expect.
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
        // Dereferences g_Engine, so the engine connection must exist before this service is
        // called.
        auto client = std::make_unique<clsConferencingClient>(*MainModule::g_Engine);
        // Only a call the engine placed for an open conference is answered.
        client->SetEngineConferenceQuery(
            [] { return MainModule::g_Corvex != nullptr && MainModule::g_Corvex->InConference(); });
        MainModule::g_ConferencingClient = std::move(client);
        MainModule::g_ConferencingClient->InitConferencingDevice();
    };
    services.StopConferencing = [] {
        // Without a client this does nothing, so a second stop is harmless. The device is
        // uninitialised first, while the client still exists.
        if (MainModule::g_ConferencingClient) {
            MainModule::g_ConferencingClient->UninitConferencingDevice();
            MainModule::g_ConferencingClient.reset();
        }
    };
}

void CloseClient()
{
    if (frmMDIMain* main = MainModule::MainWindow()) {
        main->m_Terminate = true;
        main->Unload();
        delete main;
    }
    delete MainModule::g_LoginFrm.data();
    MainModule::ReleaseEngine();
    MainModule::g_ModalForms.reset();
    // Objects handed to deleteLater are destroyed here, without waiting for an event loop, and
    // while g_Engine still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MainModule::g_Engine.reset();
}

}  // namespace orvane
