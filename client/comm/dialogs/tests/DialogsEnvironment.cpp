// Every test of this program runs inside one QApplication on the offscreen
// platform, with the client's colours filled as at start-up and the call
// dialogs registered with the dialog stack as the program registers them.
#include <QApplication>

#include "orvane/commdialogs/CallDialogs.h"
#include "orvane/shell/MainModule.h"
#include "testsupport/QtTestEnvironment.h"

namespace {

class DialogsEnvironment : public testsupport::QtTestEnvironment<QApplication> {
public:
    DialogsEnvironment() : QtTestEnvironment("client_comm_dialogs_tests") {}
    void SetUp() override
    {
        QtTestEnvironment::SetUp();
        MainModule::InitColors();
        commdialogs::RegisterCallDialogs();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DialogsEnvironment);

}  // namespace
