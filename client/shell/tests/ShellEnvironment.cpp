// Every test of this program runs inside one QApplication on the offscreen
// platform, with the client's colours and page pictures filled as at start-up.
#include <QApplication>
#include <QLocale>

#include "orvane/shell/MainModule.h"
#include "testsupport/QtTestEnvironment.h"

namespace {

class ShellEnvironment : public testsupport::QtTestEnvironment<QApplication> {
public:
    ShellEnvironment() : QtTestEnvironment("client_shell_tests") {}
    void SetUp() override
    {
        QtTestEnvironment::SetUp();
        MainModule::InitColors();
        MainModule::InitPageImages();
        // Month names and the afternoon designator as the tests spell them.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

}  // namespace
