#pragma once

#include <QString>
#include <QWidget>

#include "testsupport/TempDir.h"

namespace testsupport {

// Saves a picture of the widget for review as <name>.png in the test output folder.
inline void SaveScreenshot(QWidget& widget, const QString& name) {
    const auto path = TestOutputDir() / (name.toStdString() + ".png");
    widget.grab().save(QString::fromStdString(path.string()));
}

}  // namespace testsupport
