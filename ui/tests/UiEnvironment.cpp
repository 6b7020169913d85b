// The button's tests run with a QApplication on the offscreen platform, so no
// display is needed.
#include <QApplication>

#include "orvane/testengine/QtTestEnvironment.h"

namespace {

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testengine::QtTestEnvironment<QApplication>("zarno_ui_tests"));

}  // namespace
