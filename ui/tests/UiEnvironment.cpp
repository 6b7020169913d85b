// The button's tests run with a QApplication on the offscreen platform, so no
// display is needed.
#include <QApplication>

#include "testsupport/QtTestEnvironment.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testsupport::QtTestEnvironment<QApplication>("zarno_ui_tests"));

}  // namespace
