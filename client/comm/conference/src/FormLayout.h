#pragma once

#include <QColor>
#include <QLabel>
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

// The caption on a title strip: white bold Arial 8.25.
inline QLabel* MakeTitleLabel(QWidget* strip, const QString& caption)
{
    auto* label = new QLabel(caption, strip);
    label->setObjectName(QStringLiteral("ctrlTitleLabel"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setBold(true);
    label->setFont(font);
    QPalette text = label->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(text);
    return label;
}

}  // namespace conference
