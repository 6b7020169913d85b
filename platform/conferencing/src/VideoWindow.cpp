#include "platform/conferencing/VideoWindow.h"

#include <QPainter>
#include <QTimer>

#include "platform/conferencing/DeviceNotices.h"
#include "platform/conferencing/KitStatus.h"
#include "platform/conferencing/VideoPictures.h"

namespace conferencing {

namespace {

const QColor kGround(32, 36, 44);
const QColor kText(170, 178, 190);
const QColor kNotice(255, 214, 120);

}  // namespace

VideoWindow::VideoWindow(const QString& title, bool remote, QWidget* parent)
    : QWidget(parent), title_(title), remote_(remote)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&VideoPictures::Instance(), &VideoPictures::Changed, this, [this](bool remote) {
        if (remote == remote_ && !paused_)
            update();
    });
}

void VideoWindow::SetPaused(bool paused)
{
    if (paused_ != paused) {
        paused_ = paused;
        update();
    }
}

void VideoWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kGround);
    const QImage& picture = VideoPictures::Instance().Latest(remote_);
    if (!paused_ && !picture.isNull()) {
        // The whole picture, as large as it fits, centred.
        const QSize size = picture.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
    } else {
        PaintPlaceholder(painter);
    }
    const QStringList notices = Notices();
    if (notices.isEmpty())
        return;
    // The notices on a dark band across the top, over picture or placeholder.
    QFont font = painter.font();
    font.setPixelSize(qMax(8, height() / 16));
    painter.setFont(font);
    const int line = painter.fontMetrics().height();
    const QRect band(0, 0, width(), line * static_cast<int>(notices.size()) + 4);
    painter.fillRect(band, QColor(0, 0, 0, 170));
    painter.setPen(kNotice);
    for (int i = 0; i < notices.size(); ++i)
        painter.drawText(QRect(4, 2 + i * line, width() - 8, line), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(notices[i], Qt::ElideRight, width() - 8));
}

void VideoWindow::PaintPlaceholder(QPainter& painter)
{
    painter.setPen(kText);
    QFont font = painter.font();
    font.setPixelSize(qMax(9, height() / 12));
    painter.setFont(font);
    const QRect caption(0, height() - height() / 4, width(), height() / 4);
    painter.drawText(caption, Qt::AlignCenter, title_);

    // A play triangle while the picture runs, two bars while it is paused.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kText);
    const int size = qMax(6, qMin(width(), height()) / 4);
    const QPoint centre(width() / 2, height() / 2 - height() / 10);
    if (paused_) {
        const int bar = qMax(2, size / 3);
        painter.drawRect(centre.x() - size / 2, centre.y() - size / 2, bar, size);
        painter.drawRect(centre.x() + size / 2 - bar, centre.y() - size / 2, bar, size);
    } else {
        const QPolygon triangle({QPoint(centre.x() - size / 2, centre.y() - size / 2),
                                 QPoint(centre.x() + size / 2, centre.y()),
                                 QPoint(centre.x() - size / 2, centre.y() + size / 2)});
        painter.drawPolygon(triangle);
    }
}

LocalVideo::LocalVideo(QWidget* parent) : VideoWindow(QStringLiteral("Local video"), false, parent)
{
    connect(&DeviceNotices::Instance(), &DeviceNotices::Changed, this, qOverload<>(&QWidget::update));
    connect(&KitStatus::Instance(), &KitStatus::ReadyChanged, this, [this](bool ready) {
        if (ready && shown_) {
            Report(true);
        }
    });
}

QStringList LocalVideo::Notices() const
{
    return DeviceNotices::Instance().All();
}

void LocalVideo::showEvent(QShowEvent* event)
{
    VideoWindow::showEvent(event);
    if (!shown_) {
        shown_ = true;
        // Reported from the loop, as the control's own start-up finishes after
        // the form showed it.
        QTimer::singleShot(0, this, [this] {
            if (KitStatus::Instance().IsReady()) {
                Report(true);
            }
        });
    }
}

void LocalVideo::Report(bool ready)
{
    if (!reported_) {
        reported_ = true;
        emit Initialization(ready);
    }
}

RemoteVideo::RemoteVideo(QWidget* parent) : VideoWindow(QStringLiteral("Remote video"), true, parent) {}

}  // namespace conferencing
