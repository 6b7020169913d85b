// Every test of this program runs with a QApplication on the offscreen
// platform, so no display is needed.
#include <QApplication>

#include "testsupport/QtTestEnvironment.h"

namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testsupport::QtTestEnvironment<QApplication>("client_controls_tests"));

}  // namespace
