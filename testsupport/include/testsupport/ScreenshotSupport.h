#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QString>
#include <QWidget>

#include "testsupport/TempDir.h"

namespace testsupport {

// Saves a picture of the widget for review as <name>.png in the test output
// folder and returns it as 32-bit RGB, so that the test checks what it shows.
inline QImage SaveScreenshot(QWidget& widget, const QString& name) {
    const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const auto path = TestOutputDir() / (name.toStdString() + ".png");
    shot.save(QString::fromStdString(path.string()));
    return shot;
}

// The pixels of the area (clipped to the picture) that pass the test.
template <typename Match>
int CountPixels(const QImage& image, const QRect& area, Match match) {
    const QRect clipped = area & image.rect();
    int count = 0;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (match(QColor(image.pixel(x, y)))) ++count;
        }
    }
    return count;
}

// The smallest rectangle holding every pixel of the area that passes the test;
// empty when none does.
template <typename Match>
QRect BoundsOf(const QImage& image, const QRect& area, Match match) {
    const QRect clipped = area & image.rect();
    QRect bounds;
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (match(QColor(image.pixel(x, y)))) bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// How many different colours the area holds: 1 for an area in one flat colour.
inline int ColourCount(const QImage& image, const QRect& area) {
    QSet<QRgb> colours;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

// Text and lines drawn dark on a light ground.
inline bool IsDark(const QColor& c) { return c.lightness() < 80; }

}  // namespace testsupport
