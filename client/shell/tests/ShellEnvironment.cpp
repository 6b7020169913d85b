// Every test of this program runs inside one QApplication on the offscreen
// platform, with the client's colours filled as at start-up.
#include <QApplication>

#include "orvane/MainModule.h"
#include "testengine/QtTestEnvironment.h"

namespace {

class ShellEnvironment : public testengine::QtTestEnvironment<QApplication> {
public:
    ShellEnvironment() : QtTestEnvironment("client_shell_tests") {}
    void SetUp() override
    {
        QtTestEnvironment::SetUp();
        MainModule::InitColors();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

}  // namespace
