#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace conference {

// The forms are laid out in twips, 15 to a pixel.
constexpr int Px(int twips)
{
    return twips / 15;
}

// A form or control filled with one colour behind its children.
inline void SetBackground(QWidget& widget, const QColor& colour)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

}  // namespace conference
