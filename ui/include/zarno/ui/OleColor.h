#pragma once

#include <QColor>
#include <QPalette>

// Colour values as the window layouts store them: 0x00BBGGRR for a plain colour,
// or 0x80000000 + n for the system colour n (0 scroll bar, 7 menu text, 13
// highlight, 15 button face, ...), which is taken from the widget's palette.

// The colour a layout value names; system colours come from `palette`, unknown
// system colour numbers give black.
QColor OleColorToQColor(quint32 value, const QPalette& palette);

// The plain RGB colour in the low three bytes; a system-colour value is not
// translated.
QColor RgbToQColor(quint32 value);

// A layout value (0x00BBGGRR) for a colour.
quint32 QColorToRgb(const QColor& color);
