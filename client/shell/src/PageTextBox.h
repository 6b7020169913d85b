#pragma once

#include <QWidget>

#include "zarno/ui/OleColor.h"
#include "orvane/controls/RichTextBox.h"
#include "orvane/shell/MainModule.h"

// The rich-text box that fills a generated page, on the page's white ground.
inline RichTextBox* PageTextBox(QWidget& page)
{
    page.setAutoFillBackground(true);
    QPalette colours = page.palette();
    colours.setColor(QPalette::Window, OleColorToQColor(MainModule::g_ColorWindow, colours));
    page.setPalette(colours);
    auto* box = new RichTextBox(&page);
    box->setObjectName(QStringLiteral("ctrlTextBox"));
    box->setGeometry(page.rect());
    box->SetBackColor(MainModule::g_ColorWindow);
    return box;
}
