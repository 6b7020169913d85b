// Every test of this program runs with a QApplication on the offscreen
// platform, so no display is needed.
#include <QApplication>

#include "orvane/testengine/QtTestEnvironment.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testengine::QtTestEnvironment<QApplication>("client_controls_tests"));

}  // namespace
