/*
 * Paints one side of the conference from VideoPictures, or a placeholder while paused or without a
 * picture, with the side's notices on a band over the top. Changes of the shared pictures and
 * notices only schedule a repaint, and paintEvent then reads the current state afresh. The notices
 * are laid out by trying font sizes from large to small, and painting uses the same layout that
 * NoticeLayout gives its callers. LocalVideo also follows KitStatus, to report its initialization
 * once.
 */
#include "platform/conferencing/VideoWindow.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include "platform/conferencing/DeviceNotices.h"
#include "platform/conferencing/KitStatus.h"
#include "platform/conferencing/VideoPictures.h"

namespace conferencing {

namespace {

const QColor kGround(32, 36, 44);
const QColor kText(170, 178, 190);
const QColor kNotice(255, 214, 120);
// The notices' font: a sixteenth of the picture's height, made smaller while
// the notices do not fit, but never below this many pixels.
constexpr int kSmallestNoticePixels = 7;
// Room between the notices and the edges of their area, and between two notices.
constexpr int kNoticeInset = 4;
constexpr int kNoticeGap = 2;

}  // namespace

VideoWindow::VideoWindow(const QString& title, bool remote, QWidget* parent)
    : QWidget(parent), title_(title), remote_(remote)
{
    // paintEvent fills the whole rectangle itself, so Qt need not clear it first; the fill there
    // must stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&VideoPictures::Instance(), &VideoPictures::Changed, this, [this](bool remote) {
        // A paused control shows the placeholder, so new pictures change nothing on it; SetPaused
        // repaints on resuming and the latest one appears.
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
        // A 640 by 480 picture in a 400 by 400 control becomes 400 by 300 and sits at (0, 50).
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
    } else {
        PaintPlaceholder(painter);
    }
    const QList<NoticePlace> places = NoticeLayout();
    if (places.isEmpty())
        return;
    // The notices on a dark band across the top, over picture or placeholder.
    painter.fillRect(QRect(0, 0, width(), places.last().rect.bottom() + 1 + kNoticeGap), QColor(0, 0, 0, 170));
    painter.setPen(kNotice);
    painter.setFont(places.first().font);
    // All notices share one font, so its line height, the same that LayNotices used, puts line i
    // at the notice's top plus i times that height.
    const int line = QFontMetrics(places.first().font).height();
    for (const NoticePlace& place : places) {
        for (int i = 0; i < place.lines.size(); ++i)
            painter.drawText(QRect(place.rect.left(), place.rect.top() + i * line, place.rect.width(), line),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, place.lines[i]);
    }
}

void VideoWindow::SetNoticeMargins(const QMargins& margins)
{
    if (noticeMargins_ != margins) {
        noticeMargins_ = margins;
        update();
    }
}

QList<VideoWindow::NoticePlace> VideoWindow::NoticeLayout() const
{
    const QStringList notices = Notices();
    if (notices.isEmpty())
        return {};
    const int bottom = rect().marginsRemoved(noticeMargins_).bottom() - kNoticeGap;
    QFont font = this->font();
    // A control 240 pixels high starts at 15 and tries 14, 13 and so on down to 7. At the floor
    // the layout is returned even if it runs past the bottom, which also ends the loop.
    for (int size = qMax(kSmallestNoticePixels, height() / 16);; --size) {
        font.setPixelSize(size);
        QList<NoticePlace> places = LayNotices(notices, font);
        if (size <= kSmallestNoticePixels || places.isEmpty() || places.last().rect.bottom() <= bottom)
            return places;
    }
}

QList<VideoWindow::NoticePlace> VideoWindow::LayNotices(const QStringList& notices, const QFont& font) const
{
    const QRect area =
        rect().marginsRemoved(noticeMargins_).adjusted(kNoticeInset, kNoticeGap, -kNoticeInset, -kNoticeGap);
    // Without room no smaller font would help; the empty list ends the search in NoticeLayout and
    // leaves the band unpainted.
    if (area.width() <= 0 || area.height() <= 0)
        return {};
    const int line = QFontMetrics(font).height();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QList<NoticePlace> places;
    int top = area.top();
    for (const QString& notice : notices) {
        NoticePlace place{notice, {}, {}, font};
        QTextLayout layout(notice, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine text = layout.createLine(); text.isValid(); text = layout.createLine()) {
            // The lines get a width but no position, since only their breaks are used; paintEvent
            // places them itself.
            text.setLineWidth(area.width());
            place.lines.append(notice.mid(text.textStart(), text.textLength()));
        }
        layout.endLayout();
        place.rect = QRect(area.left(), top, area.width(), line * static_cast<int>(place.lines.size()));
        // QRect's bottom is its last row: two lines of 15 from top 2 end at row 31, so the next
        // notice starts at 34.
        top = place.rect.bottom() + 1 + kNoticeGap;
        places.append(place);
    }
    return places;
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
    // In a 320 by 240 control the sign is 60 pixels in size around (160, 96), clear of the
    // caption, which starts at row 180.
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
    // Covers a kit that becomes ready after the control was shown; one that is ready earlier is
    // found by the check in showEvent.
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
            // If the kit is not ready yet, nothing is reported here, and the ReadyChanged slot
            // does it later.
            if (KitStatus::Instance().IsReady()) {
                Report(true);
            }
        });
    }
}

void LocalVideo::Report(bool ready)
{
    // Both paths can arrive, as when the kit becomes ready between the show and the timer; the
    // first one wins.
    if (!reported_) {
        reported_ = true;
        emit Initialization(ready);
    }
}

RemoteVideo::RemoteVideo(QWidget* parent) : VideoWindow(QStringLiteral("Remote video"), true, parent) {}

}  // namespace conferencing
