/*
 * Draws a horizontal bar with a selection picture, a caption and a clock over a gradient. The
 * constructor builds the child widgets and starts a one-second timer; each tick asks the
 * replaceable time source m_Clock for a time, formats it and puts it in the label. Showing the bar
 * pins it to its parent's top-left corner, and resizing keeps the clock at the right edge.
 */
#include "orvane/shell/frmPropertyBar.h"

#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QTimer>

#include "zarno/ui/OleColor.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/Twips.h"

using orvane::Px;

namespace {

constexpr int kBarHeight = 600;

QLabel* WhiteLabel(QWidget* parent, const char* name, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

}  // namespace

frmPropertyBar::frmPropertyBar(QWidget* parent) : QWidget(parent), m_Clock([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("frmPropertyBar"));
    // Qt skips erasing the background with this attribute, so paintEvent must cover the whole
    // rectangle or stale pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(Px(6500), Px(kBarHeight));

    imgSelection = new QLabel(this);
    imgSelection->setObjectName(QStringLiteral("imgSelection"));
    imgSelection->setGeometry(Px(75), Px(75), Px(480), Px(450));
    imgSelection->setAlignment(Qt::AlignCenter);
    imgSelection->setAutoFillBackground(true);
    QPalette pictureColours = imgSelection->palette();
    pictureColours.setColor(QPalette::Window, OleColorToQColor(MainModule::g_ColorSelection, pictureColours));
    imgSelection->setPalette(pictureColours);

    QFont nameFont(QStringLiteral("MS Sans Serif"));
    nameFont.setPointSize(12);
    nameFont.setBold(true);
    lblSelection = WhiteLabel(this, "lblSelection", nameFont);
    lblSelection->setGeometry(Px(720), Px(120), Px(4335), Px(495));
    lblSelection->setText(QStringLiteral("Welcome to Orvane"));

    QFont timeFont(QStringLiteral("Arial"));
    timeFont.setPointSizeF(9.75);
    ctrlTime = WhiteLabel(this, "ctrlTime", timeFont);
    ctrlTime->resize(Px(2175), Px(300));
    // Flush right and vertically centred; resizeEvent later changes only x and keeps this y.
    ctrlTime->move(width() - ctrlTime->width(), (Px(kBarHeight) - ctrlTime->height()) / 2);

    ctrlClock = new QTimer(this);
    ctrlClock->setObjectName(QStringLiteral("ctrlClock"));
    ctrlClock->setInterval(1000);
    connect(ctrlClock, &QTimer::timeout, this, &frmPropertyBar::UpdateClock);
    ctrlClock->start();
    // The first timeout comes a second after start, so the label is filled here to avoid showing
    // it empty until then.
    UpdateClock();
}

QString frmPropertyBar::ClockText(const QDateTime& time)
{
    const QLocale locale;
    // Maps 0-23 to a 12-hour clock: 0 and 12 both give 12, and 13 gives 1. With English locale
    // text, 00:07 on 5 March 2024 becomes "Mar 05 2024 12:07 AM".
    const int hour = time.time().hour() % 12 == 0 ? 12 : time.time().hour() % 12;
    return locale.monthName(time.date().month(), QLocale::ShortFormat) +
           QStringLiteral(" %1 %2 %3:%4 ")
               .arg(time.date().day(), 2, 10, QLatin1Char('0'))
               .arg(time.date().year(), 4, 10, QLatin1Char('0'))
               .arg(hour, 2, 10, QLatin1Char('0'))
               .arg(time.time().minute(), 2, 10, QLatin1Char('0')) +
           (time.time().hour() < 12 ? locale.amText() : locale.pmText());
}

void frmPropertyBar::SetClock(std::function<QDateTime()> clock)
{
    // The function must not be empty, because UpdateClock calls it at once and again on each tick,
    // and an empty std::function throws when called.
    m_Clock = std::move(clock);
    UpdateClock();
}

void frmPropertyBar::UpdateClock()
{
    ctrlTime->setText(ClockText(m_Clock()));
}

void frmPropertyBar::Place()
{
    // Width is left as it is; only position and height are forced.
    setGeometry(0, 0, width(), Px(kBarHeight));
}

void frmPropertyBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Place();
}

void frmPropertyBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ctrlTime->move(width() - ctrlTime->width(), ctrlTime->y());
}

void frmPropertyBar::paintEvent(QPaintEvent*)
{
    // The bar's own background: the selection colour darkening to the right.
    QPainter painter(this);
    // Read again at each repaint, so a changed selection colour shows here after the next update,
    // whereas imgSelection keeps the colour it got at construction.
    const QColor base = OleColorToQColor(MainModule::g_ColorSelection, palette());
    QLinearGradient gradient(0, 0, width(), 0);
    gradient.setColorAt(0, base.darker(130));
    gradient.setColorAt(1, base.darker(220));
    painter.fillRect(rect(), gradient);
}
