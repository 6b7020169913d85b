/*
 * Builds a page for a hardware video phone: two caption labels and a drawn picture of the device,
 * all laid out once in the constructor. The picture is painted in code at the size of the label
 * that holds it, and starts hidden. Refreshing the page asks the details form to show its tab
 * strip; the two video notifications have empty bodies, so they change nothing here.
 */
#include "orvane/conference/frmConferenceHardware.h"

#include <QPainter>
#include <QPalette>

#include "FormLayout.h"
#include "orvane/conference/frmConferenceDetails.h"

using conference::Px;
using conference::SetBackground;

namespace {

// A plain drawing of the video phone: a housing with its screen and camera.
QPixmap DevicePicture(const QSize& size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Housing and screen scale with the requested size, while corners, pen and camera dot keep
    // fixed pixel sizes. At 300 by 200 the housing spans x 30 to 270 and y 20 to 180.
    const QRectF body(size.width() * 0.1, size.height() * 0.1, size.width() * 0.8, size.height() * 0.8);
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.setBrush(QColor(200, 200, 205));
    painter.drawRoundedRect(body, 12, 12);
    painter.setBrush(QColor(30, 40, 60));
    painter.drawRect(body.adjusted(body.width() * 0.1, body.height() * 0.25, -body.width() * 0.35, -body.height() * 0.1));
    painter.drawEllipse(QPointF(body.center().x(), body.top() + body.height() * 0.12), 6, 6);
    return pixmap;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font, int left)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    QPalette black = label->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(black);
    // The fitted size depends on the font, so this has to follow setFont.
    label->adjustSize();
    label->move(Px(left), 0);
    return label;
}

}  // namespace

frmConferenceHardware::frmConferenceHardware(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmConferenceHardware"));
    SetBackground(*this, Qt::white);

    QFont title(QStringLiteral("Times New Roman"));
    title.setPointSizeF(14.25);
    title.setBold(true);
    title.setItalic(true);
    ctrlDVC1000Label1 = MakeLabel(this, "ctrlDVC1000Label1", QStringLiteral("DVC-1000"), title, 600);
    QFont maker(QStringLiteral("Times New Roman"));
    maker.setPointSizeF(12);
    ctrlDVC1000Label2 = MakeLabel(this, "ctrlDVC1000Label2", QStringLiteral("D-Link Systems, Inc."), maker, 2040);

    ctrlDVC1000 = new QLabel(this);
    ctrlDVC1000->setObjectName(QStringLiteral("ctrlDVC1000"));
    ctrlDVC1000->setGeometry(Px(120), Px(360), Px(4665), Px(2895));
    ctrlDVC1000->setScaledContents(true);
    // The drawing takes its size from the label, so the geometry must already be set.
    ctrlDVC1000->setPixmap(DevicePicture(ctrlDVC1000->size()));
    ctrlDVC1000->hide();
}

void frmConferenceHardware::RefreshContent()
{
    if (frmConferenceDetails* details = frmConferenceDetails::OfMainWindow()) {
        details->ShowTabStrip();
    }
    VideoStatusChanged(false);
}

void frmConferenceHardware::VideoStatusChanged(bool)
{
}

void frmConferenceHardware::ActivateRemoteVideo(bool)
{
}
