// Every test of this program runs inside one QApplication on the offscreen
// platform, with the client's colours filled as at start-up.
#include <QApplication>

#include "orvane/shell/MainModule.h"
#include "testsupport/QtTestEnvironment.h"

namespace {

class PagesEnvironment : public testsupport::QtTestEnvironment<QApplication> {
public:
    PagesEnvironment() : QtTestEnvironment("client_comm_pages_tests") {}
    void SetUp() override
    {
        QtTestEnvironment::SetUp();
        MainModule::InitColors();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PagesEnvironment);

}  // namespace
