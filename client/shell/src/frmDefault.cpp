/*
 * A blank page filled with the shell's window colour, which is read once, when the page is
 * constructed.
 */
#include "orvane/shell/frmDefault.h"

#include "zarno/ui/OleColor.h"
#include "orvane/shell/MainModule.h"

frmDefault::frmDefault(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmDefault"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, OleColorToQColor(MainModule::g_ColorWindow, colours));
    setPalette(colours);
}
