/*
 * Builds and runs the pane below the main window's page that shows a conference: participants,
 * desktop sharing, call history, video, voice and statistics. The constructor creates the widgets
 * and Load fills them; afterwards ConferenceStarted starts a monitor timer whose ticks move the
 * elapsed time, the media images and the graphs, and ConferenceClosed puts all of it back. Reads
 * from the engine can let a closing happen in between, so the conference code compares m_Closings
 * before and after them. Sharing state reaches row 0 of its grid through DisplayStatus, and the
 * user's edits go back through the two ctrlApplications callbacks.
 */
#include "orvane/conference/frmConferenceDetails.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QPainter>
#include <QScreen>
#include <QTabBar>

#include <algorithm>
#include <cmath>

#include "ConferenceGrid.h"
#include "FormLayout.h"
#include "orvane/conference/clsConferencingClient.h"
#include "orvane/conference/frmDetachedRemoteVideo.h"
#include "frmSharingControls.h"
#include "orvane/shell/frmSysTray.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/WindowManager.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/Twips.h"
#include "orvane/shell/clsControlSize.h"
#include "orvane/shell/frmMDIMain.h"

using conference::ConferenceGrid;
using conference::Px;
using conference::SetBackground;

namespace {

// In twips, so the strip is 20 pixels high; the row and header heights that follow are in pixels
// already.
constexpr int kTitleHeight = 300;
constexpr int kGridRowHeight = 18;
// The sharing grid's rows: 240 twips in pixels and 3 more.
constexpr int kSharingRowHeight = 240 / 15 + 3;
constexpr int kSharingHeaderHeight = 22;
// A conference holds a handful of parties; a count past this is the engine's fault.
constexpr int kMaxParticipants = 100;
// The data graph's top until DisplayStatus has read a bandwidth and SetDataGraphScale replaces it.
constexpr int kDesignDataMax = 300;
constexpr double kSecondsPerDay = 86400.0;

const QColor kGrey(201, 201, 201);
const QColor kBlue(0, 0, 255);
const QColor kNavy(0, 0, 128);

// Written both to the visible "Application" cell and to the hidden "Original" cell, from which the
// plain caption is restored after a progress text.
constexpr char kDesktop[] = "Desktop";

// The bandwidth choices of the sharing row, in bit/s.
const ConferenceGrid::ListEntries kBandwidths = {
    {QStringLiteral("Unlimited"), 2097152}, {QStringLiteral("32 Kbit/s"), 32768},
    {QStringLiteral("64 Kbit/s"), 65536},   {QStringLiteral("96 Kbit/s"), 98304},
    {QStringLiteral("128 Kbit/s"), 131072}, {QStringLiteral("256 Kbit/s"), 262144},
    {QStringLiteral("384 Kbit/s"), 393216}, {QStringLiteral("512 Kbit/s"), 524288},
    {QStringLiteral("1 Mbit/s"), 1048576},
};

QFont SansFont(double points, bool bold = false)
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The pictures of the image lists: small drawings in place of the icons.
enum class Glyph { Empty, Person, Phone, MissedPhone, Camera, Speaker, Yes, No, Envelope, Desktop };

// Coordinates are fractions of the size, so a picture scales as a whole. drawArc counts in
// sixteenths of a degree, counter-clockwise from three o'clock: 30 * 16 with a span of 120 * 16
// runs from 30 to 150 degrees, the upper bow of the phone.
QPixmap GlyphPicture(Glyph glyph, int size = 16)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    switch (glyph) {
        case Glyph::Empty:
            break;
        case Glyph::Person:
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(40, 70, 130));
            painter.drawEllipse(QRectF(s * 0.35, s * 0.1, s * 0.3, s * 0.3));
            painter.drawRoundedRect(QRectF(s * 0.2, s * 0.45, s * 0.6, s * 0.45), 3, 3);
            break;
        case Glyph::Phone:
        case Glyph::MissedPhone:
            // A missed call is the same receiver in red instead of green, so the two kinds differ
            // in the history list by colour alone.
            painter.setPen(QPen(glyph == Glyph::Phone ? QColor(0, 110, 0) : QColor(190, 0, 0), s / 6, Qt::SolidLine,
                                Qt::RoundCap));
            painter.drawArc(QRectF(s * 0.15, s * 0.2, s * 0.7, s * 0.7), 30 * 16, 120 * 16);
            painter.drawLine(QPointF(s * 0.2, s * 0.5), QPointF(s * 0.3, s * 0.7));
            painter.drawLine(QPointF(s * 0.8, s * 0.5), QPointF(s * 0.7, s * 0.7));
            break;
        case Glyph::Camera:
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(40, 40, 40));
            painter.drawRoundedRect(QRectF(s * 0.1, s * 0.3, s * 0.55, s * 0.45), 2, 2);
            painter.drawPolygon(QPolygonF({QPointF(s * 0.65, s * 0.5), QPointF(s * 0.9, s * 0.3), QPointF(s * 0.9, s * 0.75)}));
            break;
        case Glyph::Speaker:
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(40, 40, 40));
            painter.drawPolygon(QPolygonF({QPointF(s * 0.15, s * 0.38), QPointF(s * 0.35, s * 0.38), QPointF(s * 0.6, s * 0.15),
                                           QPointF(s * 0.6, s * 0.85), QPointF(s * 0.35, s * 0.62), QPointF(s * 0.15, s * 0.62)}));
            painter.setPen(QPen(QColor(40, 40, 40), 1.5));
            // Starting at -60 degrees and spanning 120, the arc is centred on three o'clock and
            // opens away from the speaker like a sound wave.
            painter.drawArc(QRectF(s * 0.5, s * 0.3, s * 0.35, s * 0.4), -60 * 16, 120 * 16);
            break;
        case Glyph::Yes:
            painter.setPen(QPen(QColor(0, 150, 0), s / 7, Qt::SolidLine, Qt::RoundCap));
            painter.drawPolyline(QPolygonF({QPointF(s * 0.2, s * 0.55), QPointF(s * 0.42, s * 0.78), QPointF(s * 0.82, s * 0.25)}));
            break;
        case Glyph::No:
            painter.setPen(QPen(QColor(200, 0, 0), s / 7, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
            painter.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
            break;
        case Glyph::Envelope:
            painter.setPen(QPen(QColor(40, 70, 130), 1.2));
            painter.setBrush(QColor(255, 250, 220));
            painter.drawRect(QRectF(s * 0.1, s * 0.25, s * 0.8, s * 0.5));
            painter.drawPolyline(QPolygonF({QPointF(s * 0.1, s * 0.25), QPointF(s * 0.5, s * 0.55), QPointF(s * 0.9, s * 0.25)}));
            break;
        case Glyph::Desktop:
            painter.setPen(QPen(QColor(40, 40, 40), 1));
            painter.setBrush(QColor(60, 110, 180));
            painter.drawRect(QRectF(s * 0.1, s * 0.15, s * 0.8, s * 0.55));
            painter.setBrush(QColor(40, 40, 40));
            painter.drawRect(QRectF(s * 0.35, s * 0.75, s * 0.3, s * 0.1));
            break;
    }
    return pixmap;
}

// A media image: a lit or grey lamp for active, a closed or open lock for secured.
QPixmap MediaPicture(bool lamp, bool on)
{
    // 16 pixels, the same 240 twips that MakeMediaImage gives the label, so the picture fills it
    // without scaling.
    const int size = Px(240);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (lamp) {
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        painter.setBrush(on ? QColor(0, 190, 0) : QColor(170, 170, 170));
        painter.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
    } else {
        const QColor colour = on ? QColor(200, 150, 0) : QColor(200, 0, 0);
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        const QRectF shackle(size * 0.25, size * 0.05, size * 0.5, size * 0.6);
        painter.drawArc(shackle, 0, 180 * 16);
        // The right leg is what closes the lock. At 16 pixels it runs from 5.6 down to 8, past the
        // body's top edge at 7.2; without it the bow ends in the air and the lock looks open.
        if (on) {
            painter.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), size * 0.5));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRect(QRectF(size * 0.15, size * 0.45, size * 0.7, size * 0.5));
    }
    return pixmap;
}

// Left and top are twips. The label takes the size of its text at once, so a caller can use its
// width for placing it, as BuildVoiceAndVideo does with "Better Quality".
QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top, const QFont& font = SansFont(8.25))
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->move(Px(left), Px(top));
    label->adjustSize();
    return label;
}

QLabel* MakeMediaImage(QWidget* parent, const char* name, const QString& tip, bool lamp, bool on, int left, int top)
{
    auto* image = new QLabel(parent);
    image->setObjectName(QLatin1String(name));
    image->setToolTip(tip);
    image->setPixmap(MediaPicture(lamp, on));
    image->setGeometry(Px(left), Px(top), Px(240), Px(240));
    return image;
}

ScrollGraph* MakeGraph(QWidget* parent, const char* name, int left, int top, int maximum)
{
    auto* graph = new ScrollGraph(parent);
    graph->setObjectName(QLatin1String(name));
    graph->setGeometry(Px(left), Px(top), Px(3495), Px(1575));
    graph->InitProperties();
    graph->SetGridColor(32768);
    graph->SetNumberOfLines(2);
    graph->SetMaxValue(maximum);
    // The chart takes its size now, so that it draws from the conference's
    // start even while its tab has not been shown yet.
    QResizeEvent sized(graph->size(), QSize());
    QCoreApplication::sendEvent(graph, &sized);
    // The resize has just been delivered by hand; clearing the flag keeps Qt from sending it once
    // more when the graph is first shown.
    graph->setAttribute(Qt::WA_PendingResizeEvent, false);
    return graph;
}

cSlider* MakeSlider(QWidget* parent, const char* name, int left, int top, int width)
{
    auto* slider = new cSlider(parent);
    slider->setObjectName(QLatin1String(name));
    slider->setGeometry(Px(left), Px(top), Px(width), Px(450));
    slider->InitProperties();
    // Positions 0 to 31 make 32 steps. SliderStep derives the volume of one step from this
    // maximum, while the video quality slider passes its position on unscaled.
    slider->SetMin(0);
    slider->SetMax(31);
    slider->SetTickFrequency(1);
    slider->SetBackColor(MainModule::Rgb(255, 255, 255));
    return slider;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, const QString& tip, int left, int top)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(tip);
    box->move(Px(left), Px(top));
    box->adjustSize();
    return box;
}

QWidget* MakePanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    SetBackground(*panel, Qt::white);
    return panel;
}

// An automation date (days since 30 December 1899) as a local date and time.
QDateTime FromAutomationDate(double date)
{
    // The whole part counts days and the fraction is the time of day: 2.5 gives noon on 1 January
    // 1900. The result is rounded to the millisecond.
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    return base.addMSecs(static_cast<qint64>(std::llround(date * kSecondsPerDay * 1000.0)));
}

double AutomationDateNow()
{
    // The reverse of FromAutomationDate, from the local clock: six in the morning on 31 December
    // 1899 would be 1.25. Date and time come from one reading, so midnight cannot fall between
    // them.
    const QDateTime now = QDateTime::currentDateTime();
    return static_cast<double>(QDate(1899, 12, 30).daysTo(now.date())) +
           static_cast<double>(now.time().msecsSinceStartOfDay()) / (kSecondsPerDay * 1000.0);
}

// A time span in days as the time of day it reaches: "hh:mm:ss".
QString TimeOfDayText(double days)
{
    // Whole days are dropped, so 1.5 gives "12:00:00". The remainder by 86400 is needed because
    // rounding can reach a full day: 0.999999 of a day is 86399.9 seconds, rounds to 86400 and
    // must show as "00:00:00", not as hour 24.
    const qint64 seconds = std::llround(std::fmod(days, 1.0) * kSecondsPerDay) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Refuses NaN, the infinities, zero and negative numbers. SetElapsed and the monitor tick then
// treat the start time as unknown.
bool UsableDate(double date)
{
    return std::isfinite(date) && date > 0;
}

// The call-history image of an inbox item type.
int HistoryImage(int itemType)
{
    // The answers are positions in the image list set by InitCallHistoryList: 4 the missed call, 5
    // the phone, 6 the envelope and 0 the empty picture for types not listed here. Reordering that
    // list means changing these numbers.
    if (itemType >= 4 && itemType <= 7) {
        return 4;
    }
    if (itemType == 8 || itemType == 9) {
        return 5;
    }
    return itemType == 11 ? 6 : 0;
}

// The data graph's top for a sharing bandwidth in bit/s.
int DataGraphMaximum(qint64 bandwidth)
{
    struct Step {
        qint64 upTo;
        int maximum;
    };
    // The steps must stay in ascending order, since the loop takes the first one that is large
    // enough.
    static constexpr Step kSteps[] = {{32768, 40},    {65536, 72},    {98304, 112},  {131072, 140},
                                      {262144, 280},  {393216, 400},  {524288, 540}, {1048576, 1120}};
    // 100000 is above 98304 and within 131072, so the top is 140. Zero, negative values and values
    // above 1048576, such as the 2097152 of "Unlimited", fall through to 2048.
    if (bandwidth > 0) {
        for (const Step& step : kSteps) {
            if (bandwidth <= step.upTo) {
                return step.maximum;
            }
        }
    }
    return 2048;
}

}  // namespace

frmConferenceDetails::frmConferenceDetails(engine::EngineRef<corvexapi::ICorvex> corvex, QWidget* parent)
    : QWidget(parent), m_Corvex(std::move(corvex))
{
    setObjectName(QStringLiteral("frmConferenceDetails"));
    SetBackground(*this, Qt::white);
    // Initialize: the detached window exists before the window loads.
    m_DetachedRemoteVideoFrm = std::make_unique<frmDetachedRemoteVideo>();
    connect(m_DetachedRemoteVideoFrm.get(), &frmDetachedRemoteVideo::MenuClick, this,
            &frmConferenceDetails::DetachedRemoteVideo_MenuClick);

    ctrlTabRefreshTimer = commdialogs::FormTimer::Make(this);
    ctrlGlimraRefresh = commdialogs::FormTimer::Make(this);
    ctrlStatusMonitorTimer = commdialogs::FormTimer::Make(this);
    // Enabled here with no interval given yet; from then on the form drives the timers through
    // SetInterval, and the handlers of the two refresh timers set theirs back to 0 so that they
    // act once per request.
    for (auto* timer : {ctrlTabRefreshTimer.get(), ctrlGlimraRefresh.get(), ctrlStatusMonitorTimer.get()}) {
        timer->SetEnabled(true);
        timer->Tag = QStringLiteral("0");
    }
    connect(ctrlTabRefreshTimer.get(), &commdialogs::FormTimer::Timer, this,
            &frmConferenceDetails::ctrlTabRefreshTimer_Timer);
    connect(ctrlGlimraRefresh.get(), &commdialogs::FormTimer::Timer, this,
            &frmConferenceDetails::ctrlGlimraRefresh_Timer);
    connect(ctrlStatusMonitorTimer.get(), &commdialogs::FormTimer::Timer, this,
            &frmConferenceDetails::ctrlStatusMonitorTimer_Timer);

    // The order matters: BuildTabs makes the panels that the next two calls fill, and Load reads
    // the graphs' limits, sizes the grids and turns the panels into tabs.
    BuildTitleStrip();
    BuildTabs();
    BuildVoiceAndVideo();
    BuildStatistics();
    Load();
}

frmConferenceDetails::~frmConferenceDetails()
{
    // Unload: the limiter lets go and the detached window goes.
    if (m_ControlSize) {
        m_ControlSize->Detach();
    }
    m_DetachedRemoteVideoFrm.reset();
    m_SharingControls.reset();
    m_ConferenceData.Reset();
}

frmConferenceDetails* frmConferenceDetails::OfMainWindow()
{
    frmMDIMain* main = MainModule::MainWindow();
    // Null when there is no main window, or when what it holds is not this form; callers have to
    // check.
    return main != nullptr ? dynamic_cast<frmConferenceDetails*>(main->m_ConferenceDetailsFrm) : nullptr;
}

void frmConferenceDetails::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Roster events refresh the list only while it is shown: a running
    // conference's participants are read afresh whenever it shows again.
    if (ctrlStatusMonitorTimer->Running()) {
        RefreshRoster();
    }
}

void frmConferenceDetails::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The strip repeats the window's title. The null check covers a title set before
    // BuildTitleStrip has made the label.
    if (event->type() == QEvent::WindowTitleChange && ctrlTitleLabel != nullptr) {
        ctrlTitleLabel->setText(windowTitle());
    }
}

void frmConferenceDetails::BuildTitleStrip()
{
    ctrlImage = new QWidget(this);
    ctrlImage->setObjectName(QStringLiteral("ctrlImage"));
    QPalette strip = ctrlImage->palette();
    strip.setColor(QPalette::Window, QColor(10, 36, 106));
    ctrlImage->setPalette(strip);
    ctrlImage->setAutoFillBackground(true);
    ctrlImage->setCursor(Qt::SizeVerCursor);
    ctrlImage->setGeometry(0, 0, width(), Px(kTitleHeight));

    ctrlTitleLabel = conference::MakeTitleLabel(ctrlImage, QStringLiteral("Folders"));
    ctrlTitleLabel->move(Px(90), Px(30));
    ctrlTitleLabel->resize(Px(6000), Px(240));
    // The label lies on top of the strip, so both are watched: a press on the caption has to start
    // a drag just like one beside it.
    for (QWidget* handle : {ctrlImage, static_cast<QWidget*>(ctrlTitleLabel)}) {
        handle->installEventFilter(this);
    }
}

void frmConferenceDetails::BuildTabs()
{
    ctrlMainTab = new QTabWidget(this);
    ctrlMainTab->setObjectName(QStringLiteral("ctrlMainTab"));
    ctrlMainTab->setDocumentMode(true);
    ctrlMainTab->setUsesScrollButtons(false);
    ctrlMainTab->setTabsClosable(false);
    ctrlMainTab->tabBar()->setFont(SansFont(8.25, true));
    // Hidden until ShowTabStrip is called.
    ctrlMainTab->hide();

    ctrlParticipantsPanel = MakePanel(this, "ctrlParticipantsPanel");
    ctrlGlimraPanel = MakePanel(this, "ctrlGlimraPanel");
    ctrlCallHistoryPanel = MakePanel(this, "ctrlCallHistoryPanel");
    ctrlVideoPanel = MakePanel(this, "ctrlVideoPanel");
    ctrlVoicePanel = MakePanel(this, "ctrlVoicePanel");
    ctrlStatisticPanel = MakePanel(this, "ctrlStatisticPanel");
    // The panels are children of the form until AddTabs hands them to the tab widget. Hidden, they
    // do not cover the form meanwhile, and a panel that gets no tab stays out of sight for good.
    for (QWidget* panel : {ctrlParticipantsPanel, ctrlGlimraPanel, ctrlCallHistoryPanel, ctrlVideoPanel,
                           ctrlVoicePanel, ctrlStatisticPanel}) {
        panel->hide();
    }

    ctrlParticipants = new ConferenceGrid(ctrlParticipantsPanel);
    ctrlParticipants->setObjectName(QStringLiteral("ctrlParticipants"));
    ctrlCallHistoryView = new ConferenceGrid(ctrlCallHistoryPanel);
    ctrlCallHistoryView->setObjectName(QStringLiteral("ctrlCallHistoryView"));
    ctrlApplications = new ConferenceGrid(ctrlGlimraPanel);
    ctrlApplications->setObjectName(QStringLiteral("ctrlApplications"));
    for (ConferenceGrid* grid : {ctrlParticipants, ctrlCallHistoryView, ctrlApplications}) {
        grid->setFont(SansFont(8.25));
        grid->setFrameShape(QFrame::NoFrame);
        QPalette colours = grid->palette();
        colours.setColor(QPalette::Base, Qt::white);
        colours.setColor(QPalette::Button, kGrey);
        colours.setColor(QPalette::ButtonText, kBlue);
        grid->setPalette(colours);
        grid->horizontalHeader()->setStyleSheet(
            QStringLiteral("QHeaderView::section { background: rgb(201,201,201); color: rgb(0,0,255); "
                           "border: 0px; border-right: 1px solid white; padding-left: 3px; }"));
        // The panel is watched, not the grid: eventFilter stretches the grid whenever its panel is
        // resized.
        grid->parentWidget()->installEventFilter(this);
    }
    // Participants and history are lists to look at, so their edit triggers are off; the sharing
    // grid keeps the ones set by the ConferenceGrid constructor.
    ctrlParticipants->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ctrlParticipants->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ctrlCallHistoryView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ctrlCallHistoryView->setSelectionMode(QAbstractItemView::SingleSelection);
    ctrlApplications->setSelectionMode(QAbstractItemView::NoSelection);
    ctrlApplications->setFocusPolicy(Qt::ClickFocus);
    // Returning true cancels the edit. The callback runs both before a drop-down opens and again
    // when a value is committed, so it must have no side effects that count on a single call.
    ctrlApplications->BeforeEdit = [this](int row, const QString& key) { return ctrlApplications_RequestEdit(row, key); };
    ctrlApplications->AfterCommitEdit = [this](int row, const QString& key) {
        ctrlApplications_AfterCommitEdit(row, key);
    };
    connect(ctrlMainTab, &QTabWidget::currentChanged, this, &frmConferenceDetails::ctrlMainTab_TabSelected);
}

void frmConferenceDetails::BuildVoiceAndVideo()
{
    frmReceivingVideo = new QGroupBox(QStringLiteral("Remote Video"), ctrlVideoPanel);
    frmReceivingVideo->setObjectName(QStringLiteral("frmReceivingVideo"));
    frmReceivingVideo->setGeometry(Px(120), Px(120), Px(4695), Px(1455));
    ctrlVideoQuality = MakeSlider(frmReceivingVideo, "ctrlVideoQuality", 120, 240, 4455);
    MakeLabel(frmReceivingVideo, QStringLiteral("Faster Video"), 120, 720);
    QLabel* better = MakeLabel(frmReceivingVideo, QStringLiteral("Better Quality"), 3400, 720);
    // Right-aligned after the label has its text size: 4575 is the slider's right edge, 120 + 4455
    // twips, or 305 pixels.
    better->move(Px(4575) - better->width(), better->y());
    ctrlDetachRemoteVideo = MakeCheckBox(frmReceivingVideo, "ctrlDetachRemoteVideo", QStringLiteral("Detach"),
                                         QString(), 120, 1020);

    frmVolumeControl = new QGroupBox(QStringLiteral("Volume Control"), ctrlVoicePanel);
    frmVolumeControl->setObjectName(QStringLiteral("frmVolumeControl"));
    frmVolumeControl->setGeometry(Px(120), Px(120), Px(5895), Px(1455));
    ctrlVoiceActive = MakeCheckBox(frmVolumeControl, "ctrlVoiceActive", QStringLiteral("Speakers"),
                                   QStringLiteral("Mute/Unmute Speakers"), 120, 330);
    ctrlSpeakerVolume = MakeSlider(frmVolumeControl, "ctrlSpeakerVolume", 1440, 240, 4335);
    ctrlMicrophoneActive = MakeCheckBox(frmVolumeControl, "ctrlMicrophoneActive", QStringLiteral("Microphone"),
                                        QStringLiteral("Mute/Unmute Microphone"), 120, 930);
    ctrlMicrophoneVolume = MakeSlider(frmVolumeControl, "ctrlMicrophoneVolume", 1440, 840, 4335);
    for (QGroupBox* frame : {frmReceivingVideo, frmVolumeControl}) {
        SetBackground(*frame, Qt::white);
    }

    connect(ctrlSpeakerVolume, &cSlider::Scroll, this, &frmConferenceDetails::SpeakerVolume_Scroll);
    connect(ctrlMicrophoneVolume, &cSlider::Scroll, this, &frmConferenceDetails::MicrophoneVolume_Scroll);
    connect(ctrlVideoQuality, &cSlider::Scroll, this, &frmConferenceDetails::VideoQuality_Scroll);
    // clicked, unlike toggled, is emitted for the user's action and not for setChecked. The Fill
    // methods can therefore set the boxes without writing the value back, and
    // DetachedRemoteVideo_MenuClick has to call the handler itself.
    connect(ctrlDetachRemoteVideo, &QCheckBox::clicked, this, &frmConferenceDetails::ctrlDetachRemoteVideo_Click);
    connect(ctrlVoiceActive, &QCheckBox::clicked, this, [this] {
        // Looked up at each click, since the client may be missing; the box then changes without
        // any effect on the sound.
        if (MainModule::g_ConferencingClient) {
            MainModule::g_ConferencingClient->SetSpeakerActive(ctrlVoiceActive->isChecked());
        }
    });
    connect(ctrlMicrophoneActive, &QCheckBox::clicked, this, [this] {
        if (MainModule::g_ConferencingClient) {
            MainModule::g_ConferencingClient->SetMicrophoneActive(ctrlMicrophoneActive->isChecked());
        }
    });
}

void frmConferenceDetails::BuildStatistics()
{
    QWidget* panel = ctrlStatisticPanel;
    // The tops of 100 and 20 must agree with the texts of the two fixed scales further down. The
    // data graph's scale is rewritten at run time and starts from the design value.
    ctrlVideoGraph = MakeGraph(panel, "ctrlVideoGraph", 600, 360, 100);
    ctrlVoiceGraph = MakeGraph(panel, "ctrlVoiceGraph", 4800, 360, 20);
    ctrlDataGraph = MakeGraph(panel, "ctrlDataGraph", 600, 2520, kDesignDataMax);
    const QFont bold = SansFont(8.25, true);
    MakeLabel(panel, QStringLiteral("Video"), 600, 120, bold);
    MakeLabel(panel, QStringLiteral("Voice"), 4800, 120, bold);
    MakeLabel(panel, QStringLiteral("Data"), 600, 2280, bold);

    // The scales beside the graphs, top to bottom, and their unit.
    const auto scale = [panel](const QStringList& texts, int right, int top) {
        QList<QLabel*> labels;
        for (int i = 0; i < texts.size(); ++i) {
            QLabel* label = MakeLabel(panel, texts[i], 0, 0);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Five labels share the graph's 105 pixels less 12, so their tops lie 0, 23, 46, 69
            // and 93 pixels down. Each is 34 pixels wide and ends 2 pixels left of the graph: for
            // right = 600 it spans 4 to 38, and the graph begins at 40.
            label->setGeometry(Px(right) - Px(540), Px(top) + i * (Px(1575) - 12) / 4, Px(510), 14);
            labels.append(label);
        }
        MakeLabel(panel, QStringLiteral("Kb/s"), right - 540, top + 1620);
        return labels;
    };
    scale({"100", "75", "50", "25", "0"}, 600, 360);
    scale({"20", "15", "10", "5", "0"}, 4800, 360);
    const QList<QLabel*> data = scale({"", "", "", "", ""}, 600, 2520);
    // The scale is made from top to bottom but ctlGlimraScale counts from the bottom, so label 0
    // is the minimum and label 4 the maximum. The loops that write texts as minimum + i * k depend
    // on this.
    for (int i = 0; i < 5; ++i) {
        ctlGlimraScale[static_cast<std::size_t>(i)] = data[4 - i];
        data[4 - i]->setObjectName(QStringLiteral("ctlGlimraScale%1").arg(i));
    }

    MakeLabel(panel, QStringLiteral("Conference time:"), 4800, 2520, bold);
    ctrlElapsedTime = MakeLabel(panel, QStringLiteral("00:00:00"), 4800, 2760, SansFont(13.5, true));
    ctrlElapsedTime->setObjectName(QStringLiteral("ctrlElapsedTime"));
    // The label was fitted to its first text; a fixed 133 pixels leaves room for wider digits.
    ctrlElapsedTime->resize(Px(2000), ctrlElapsedTime->height());

    MakeLabel(panel, QStringLiteral("Legend:"), 4800, 3240, bold);
    const auto legend = [panel](const char* name, const QColor& colour, const QString& text, int top) {
        auto* line = new QWidget(panel);
        line->setObjectName(QLatin1String(name));
        SetBackground(*line, colour);
        line->setGeometry(Px(4800), Px(top) + 6, Px(480), 2);
        MakeLabel(panel, text, 5400, top);
    };
    legend("Line1", QColor(0, 0, 255), QStringLiteral("Outgoing data"), 3480);
    legend("Line2", QColor(255, 0, 0), QStringLiteral("Incoming data"), 3720);

    // The media images: each pair on one spot, active beside secured, one row per medium.
    struct Media {
        // Addresses of the form's members, so the loop can store each new label in the member it
        // belongs to.
        QLabel** active;
        QLabel** notActive;
        QLabel** secured;
        QLabel** notSecured;
        const char* names[4];
        const char* medium;
        int top;
    };
    const Media media[] = {
        {&ctrlVideoActiveStatus, &ctrlVideoNotActiveStatus, &ctrlVideoSecured, &ctrlVideoNotSecured,
         {"ctrlVideoActiveStatus", "ctrlVideoNotActiveStatus", "ctrlVideoSecured", "ctrlVideoNotSecured"}, "Video", 120},
        {&ctrlVoiceActiveStatus, &ctrlVoiceNotActiveStatus, &ctrlVoiceSecured, &ctrlVoiceNotSecured,
         {"ctrlVoiceActiveStatus", "ctrlVoiceNotActiveStatus", "ctrlVoiceSecured", "ctrlVoiceNotSecured"}, "Voice", 420},
        {&ctrlDataActiveStatus, &ctrlDataNotActiveStatus, &ctrlDataSecured, &ctrlDataNotSecured,
         {"ctrlDataActiveStatus", "ctrlDataNotActiveStatus", "ctrlDataSecured", "ctrlDataNotSecured"}, "Data", 720},
    };
    const int left = 8600;
    // Both labels of a pair remain on top of each other until SetMediaImages hides one; Load gets
    // there through ConferenceClosed.
    for (const Media& m : media) {
        const QString medium = QLatin1String(m.medium);
        *m.active = MakeMediaImage(panel, m.names[0], medium + QStringLiteral(" is active."), true, true, left, m.top);
        *m.notActive = MakeMediaImage(panel, m.names[1], medium + QStringLiteral(" is not active."), true, false, left, m.top);
        *m.secured = MakeMediaImage(panel, m.names[2], medium + QStringLiteral(" is secured."), false, true, left + 300, m.top);
        *m.notSecured = MakeMediaImage(panel, m.names[3], medium + QStringLiteral(" is not secured."), false, false,
                                       left + 300, m.top);
        MakeLabel(panel, medium, left + 660, m.top + 15);
    }
}

void frmConferenceDetails::Load()
{
    // The limiter: any width, a height of 100 to 400 pixels until the main
    // window sets the usable maximum.
    m_ControlSize = std::make_unique<clsControlSize>();
    m_ControlSize->Attach(this);
    // A form that has no screen of its own falls back to the primary one. With neither, the width
    // limit and the first grid size are left unset.
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QApplication::primaryScreen();
    if (screen != nullptr) {
        m_ControlSize->SetMaxWidth(orvane::PixelsToTwips(screen->size().width()));
    }
    m_ControlSize->SetMaxHeight(400);
    m_ControlSize->SetMinHeight(100);

    if (screen != nullptr) {
        for (ConferenceGrid* grid : {ctrlParticipants, ctrlCallHistoryView, ctrlApplications}) {
            // A generous first size; once a panel is laid out, eventFilter fits its grid to it.
            grid->resize(screen->size());
        }
    }
    // The data scale from the design limits, label 0 included.
    const int k = static_cast<int>(orvane::RoundHalfEven((ctrlDataGraph->MaxValue() - ctrlDataGraph->MinValue()) / 4.0));
    // With limits of 0 and 300 the step is 75 and the labels read 0, 75, 150, 225 and 300 from the
    // bottom up.
    for (int i = 0; i < 5; ++i) {
        ctlGlimraScale[static_cast<std::size_t>(i)]->setText(QString::number(ctrlDataGraph->MinValue() + i * k));
    }
    // Runs before the lists have columns or rows, so its ClearApplications and DisplayStatus calls
    // return without asking the engine for the sharing state. It is used here to set the images,
    // the time and the graphs to their idle look.
    ConferenceClosed();
    InitParticipantsList();
    // Ends in RefreshApplications, which reads the engine and so also replaces the data scale set
    // above if the bandwidth differs from the last one known.
    InitApplicationsList();
    InitCallHistoryList();
    const auto options = m_Corvex.Object<corvexapi::IOptions>(&corvexapi::ICorvex::Options);
    // Must be known before AddTabs, which gives the Video and Voice panels a tab for the value 1
    // alone.
    m_Device = options.Property<int>("ConferencingDevice");
    AddTabs();
}

void frmConferenceDetails::AddTabs()
{
    struct Tab {
        const char* key;
        const char* caption;
        QWidget* panel;
        bool deviceOnly;
    };
    const Tab tabs[] = {
        {"Participants", "Participants", ctrlParticipantsPanel, false},
        {"ApplicationSharing", "Application Sharing", ctrlGlimraPanel, false},
        {"Call History", "Call History", ctrlCallHistoryPanel, false},
        {"Video", "Video", ctrlVideoPanel, true},
        {"Voice", "Voice", ctrlVoicePanel, true},
        {"Statistic", "Statistic", ctrlStatisticPanel, false},
    };
    // The first tab added becomes the current one and would emit currentChanged, running
    // ctrlMainTab_TabSelected before the tab has its key.
    const QSignalBlocker quiet(ctrlMainTab);
    for (const Tab& tab : tabs) {
        // Without the device these controls would have nothing to act on. HasTab and SelectTab
        // answer false for the keys left out.
        if (tab.deviceOnly && m_Device != 1) {
            tab.panel->hide();
            continue;
        }
        const int index = ctrlMainTab->addTab(tab.panel, QLatin1String(tab.caption));
        // Tabs are found by this key and not by position, since positions depend on the device:
        // "Statistic" is tab 5 with the Video and Voice tabs and tab 3 without them.
        ctrlMainTab->tabBar()->setTabData(index, QLatin1String(tab.key));
    }
}

bool frmConferenceDetails::HasTab(const QString& key) const
{
    for (int i = 0; i < ctrlMainTab->count(); ++i) {
        if (ctrlMainTab->tabBar()->tabData(i).toString() == key) {
            return true;
        }
    }
    return false;
}

bool frmConferenceDetails::SelectTab(const QString& key)
{
    for (int i = 0; i < ctrlMainTab->count(); ++i) {
        if (ctrlMainTab->tabBar()->tabData(i).toString() == key) {
            // Setting the index that is already current emits no signal, so the handler is called
            // by hand. Selecting a tab thus refreshes its contents in either case.
            if (ctrlMainTab->currentIndex() == i) {
                ctrlMainTab_TabSelected(i);
            } else {
                ctrlMainTab->setCurrentIndex(i);
            }
            return true;
        }
    }
    return false;
}

void frmConferenceDetails::ShowTabStrip()
{
    // isHidden asks about the tab widget's own state. isVisible would also be false whenever the
    // form around it is hidden.
    if (ctrlMainTab->isHidden()) {
        ctrlMainTab->show();
    }
}

void frmConferenceDetails::InitParticipantsList()
{
    ConferenceGrid& grid = *ctrlParticipants;
    grid.SetRedraw(false);
    // Positions in this list are used as bare numbers: 1, 5 and 4 for the column headers below, 6
    // and 7 for the yes and no marks in RefreshRoster. The list has to be set before AddColumn,
    // which picks the header pictures from it.
    grid.SetImages({GlyphPicture(Glyph::Empty), GlyphPicture(Glyph::Person), GlyphPicture(Glyph::Phone),
                    GlyphPicture(Glyph::Envelope), GlyphPicture(Glyph::Camera), GlyphPicture(Glyph::Speaker),
                    GlyphPicture(Glyph::Yes), GlyphPicture(Glyph::No)});
    grid.RemoveRows();
    grid.AddColumn({QStringLiteral("Role"), QString(), 1, 26});
    grid.AddColumn({QStringLiteral("Voice"), QString(), 5, 26});
    grid.AddColumn({QStringLiteral("Video"), QString(), 4, 26});
    grid.AddColumn({QStringLiteral("FirstName"), QStringLiteral("First Name"), -1, 256});
    grid.AddColumn({QStringLiteral("LastName"), QStringLiteral("Last Name"), -1, 256});
    grid.AddColumn({QStringLiteral("UserID"), QStringLiteral("UserID"), -1, 50, false});
    grid.AddColumn({QStringLiteral("Index"), QStringLiteral("Index"), -1, 50, false});
    grid.verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    grid.SetRedraw(true);
}

void frmConferenceDetails::InitCallHistoryList()
{
    ConferenceGrid& grid = *ctrlCallHistoryView;
    grid.SetRedraw(false);
    // HistoryImage answers positions 4, 5 and 6 of this list, so the order is fixed by that
    // function; position 1 is the picture of the "Type" header.
    grid.SetImages({GlyphPicture(Glyph::Empty), GlyphPicture(Glyph::Phone), GlyphPicture(Glyph::Person),
                    GlyphPicture(Glyph::Envelope), GlyphPicture(Glyph::MissedPhone), GlyphPicture(Glyph::Phone),
                    GlyphPicture(Glyph::Envelope), GlyphPicture(Glyph::Empty)});
    grid.RemoveRows();
    grid.AddColumn({QStringLiteral("Type"), QString(), 1, 26});
    grid.AddColumn({QStringLiteral("From"), QStringLiteral("From"), -1, 200});
    grid.AddColumn({QStringLiteral("Subject"), QStringLiteral("Subject"), -1, 300});
    grid.AddColumn({QStringLiteral("Received"), QStringLiteral("Received"), -1, 120});
    grid.AddColumn({QStringLiteral("MessageID"), QStringLiteral("MessageID"), -1, 50, false});
    grid.AddColumn({QStringLiteral("UserID"), QStringLiteral("UserID"), -1, 50, false});
    grid.AddColumn({QStringLiteral("Index"), QStringLiteral("Index"), -1, 100, false});
    grid.verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    grid.SetRedraw(true);
}

void frmConferenceDetails::InitApplicationsList()
{
    ConferenceGrid& grid = *ctrlApplications;
    grid.SetRedraw(false);
    // The image list holds "Empty" and "desktop", in that order.
    grid.SetImages({GlyphPicture(Glyph::Empty), GlyphPicture(Glyph::Desktop)});
    grid.verticalHeader()->setDefaultSectionSize(kSharingRowHeight);
    // Needed before the first "Bandwidth" value is written: SetCellValue looks the text up in this
    // list and would otherwise show the bare number.
    grid.AddList(QStringLiteral("bandwidth"), kBandwidths);
    grid.RemoveRows();
    using Kind = ConferenceGrid::CellKind;
    grid.AddColumn({QStringLiteral("Application"), QStringLiteral("Application"), -1, 300});
    grid.AddColumn({QStringLiteral("Sharing"), QStringLiteral("Sharing"), -1, 50, true, Kind::Check});
    grid.AddColumn({QStringLiteral("AllowControl"), QStringLiteral("Allow Control"), -1, 100, true, Kind::Check});
    grid.AddColumn({QStringLiteral("Bandwidth"), QStringLiteral("Bandwidth"), -1, 150, true, Kind::DropDown,
                    QStringLiteral("bandwidth")});
    grid.AddColumn({QStringLiteral("HWND"), QString(), -1, 50, false});
    // Keeps the plain caption while "Application" carries a progress text. SetApplicationProgress
    // builds on it and ctrlGlimraRefresh_Timer copies it back.
    grid.AddColumn({QStringLiteral("Original"), QString(), -1, 50, false});
    // The wrapping column: adding it turns on word wrap for the grid, and DisplayStatus then sets
    // the row's height to fit the text.
    grid.AddColumn({QStringLiteral("body"), QString(), -1, 550, true, Kind::Text, QString(), true});
    grid.SetRedraw(true);
    grid.horizontalHeader()->setFixedHeight(kSharingHeaderHeight);
    // Comes last because writing a cell needs its column; a write to an unknown key is dropped
    // without notice.
    RefreshApplications();
}

void frmConferenceDetails::RefreshApplications()
{
    ConferenceGrid& grid = *ctrlApplications;
    m_DesktopImage = grid.ImageCount() > 1 ? 1 : -1;
    // Override cursors are stacked, so each one set must be matched by one restore on the way out.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    grid.RemoveRows();
    grid.SetRedraw(false);
    // The grid has exactly one row, the desktop. The status, edit and progress methods address it
    // as row 0.
    grid.setRowCount(1);
    grid.SetCellValue(0, QStringLiteral("Application"), QLatin1String(kDesktop));
    grid.SetCellImage(0, QStringLiteral("Application"), m_DesktopImage);
    // DisplayStatus gives up on an empty grid, so the row has to exist first. It fills the
    // Sharing, AllowControl, Bandwidth and body cells.
    DisplayStatus();
    grid.SetCellValue(0, QStringLiteral("HWND"), -1);
    grid.SetCellValue(0, QStringLiteral("Original"), QLatin1String(kDesktop));
    grid.SetCellFont(0, QStringLiteral("Application"), SansFont(8, true));
    if (!grid.HasSortOrder()) {
        grid.SortBy(QStringLiteral("Application"), Qt::AscendingOrder);
    }
    grid.SetRedraw(true);
    QApplication::restoreOverrideCursor();
    grid.repaint();
}

void frmConferenceDetails::ClearApplications()
{
    ctrlApplications->RemoveRows();
    // Without columns InitApplicationsList has not run yet and will make the row itself.
    // Afterwards a cleared grid gets its desktop row back at once, since the handlers expect it.
    if (ctrlApplications->columnCount() > 0) {
        RefreshApplications();
    }
}

void frmConferenceDetails::ClearParticipantsList()
{
    // The history belongs to the other party of the conference, so it goes together with the
    // participants.
    ctrlParticipants->RemoveRows();
    ctrlCallHistoryView->RemoveRows();
}

// Fetched from the engine at each call and not kept, as are Sharing and UserStatus. Callers that
// need several values keep the returned reference for the length of their work.
engine::EngineRef<corvexapi::IConferenceManager> frmConferenceDetails::ConferenceManager() const
{
    return m_Corvex.Object<corvexapi::IConferenceManager>(&corvexapi::ICorvex::ConferenceManager);
}

engine::EngineRef<corvexapi::IApplicationSharing> frmConferenceDetails::Sharing() const
{
    return ConferenceManager().Object<corvexapi::IApplicationSharing>(&corvexapi::IConferenceManager::Glimra);
}

engine::EngineRef<corvexapi::IStatus> frmConferenceDetails::UserStatus() const
{
    return m_Corvex.Object<corvexapi::IHomeConnection>(&corvexapi::ICorvex::HomeConnection)
        .Object<corvexapi::IStatus>(&corvexapi::IHomeConnection::Status);
}

// The callers take 1 or more as a running conference and anything below 1 as none.
int frmConferenceDetails::ActiveLine() const
{
    return ConferenceManager().Property<int>("ActiveLine");
}

void frmConferenceDetails::RefreshRoster()
{
    // Used to tell the other party from the user, whose own row is in the list as well.
    const QString ownID = UserStatus().Object<corvexapi::IUserData>(&corvexapi::IStatus::User).Property<QString>("UserID");
    const auto manager = ConferenceManager();
    const int line = manager.Property<int>("ActiveLine");
    engine::EngineRef<corvexapi::IConferenceData> data;
    if (line == 1 || line == 2) {
        data = manager.Object<corvexapi::IConferenceData>(&corvexapi::IConferenceManager::GetConferenceData, line);
    }
    QString otherID;
    if (data) {
        ConferenceGrid& grid = *ctrlParticipants;
        // The count comes from another program and sets the number of rows, so it is bounded: -1
        // becomes 0 and 250 becomes 100.
        const int count = std::clamp(data.Property<int>("ParticipantCount"), 0, kMaxParticipants);
        grid.SetRedraw(false);
        grid.RemoveRows();
        grid.setRowCount(count);
        // The engine counts participants from 1 and the grid counts rows from 0. A participant
        // that cannot be fetched leaves its row blank, and the others keep their places.
        for (int i = 1; i <= count; ++i) {
            const auto participant =
                data.Object<corvexapi::IConferenceParticipant>(&corvexapi::IConferenceData::GetParticipant, i);
            if (!participant) {
                continue;
            }
            const int row = i - 1;
            const QString userID = participant.Property<QString>("UserID");
            // With several other participants the last one in the engine's order decides whose
            // history is shown.
            if (userID != ownID) {
                otherID = userID;
            }
            const auto mark = [&](const char* key, const char* capability) {
                // 6 is the tick and 7 the cross in the list set by InitParticipantsList.
                grid.SetCellImage(row, QLatin1String(key), participant.Property<bool>(capability) ? 6 : 7);
            };
            mark("Role", "CanUseData");
            mark("Voice", "CanUseVoice");
            mark("Video", "CanUseVideo");
            grid.SetCellValue(row, QStringLiteral("FirstName"), participant.Property<QString>("FirstName"));
            grid.SetCellValue(row, QStringLiteral("LastName"), participant.Property<QString>("LastName"));
        }
        // Sorted after the first fill alone. Sorting while rows are being written would move them
        // away from the numbers used above; later refills come in the engine's order.
        if (!grid.HasSortOrder()) {
            grid.SortBy(QStringLiteral("FirstName"), Qt::AscendingOrder);
        }
        grid.SetRedraw(true);
    }
    ctrlParticipants->repaint();
    // Called with an empty ID when there is no other party, which empties the history.
    RefreshCallHistory(otherID);
}

void frmConferenceDetails::RefreshCallHistory(const QString& vOtherUserID)
{
    ConferenceGrid& grid = *ctrlCallHistoryView;
    // Without another party there is no history to show; the inbox's items
    // whose sender is unknown belong to nobody.
    if (vOtherUserID.isEmpty()) {
        grid.RemoveRows();
        return;
    }
    const auto inbox = m_Corvex.Object<corvexapi::IInbox>(&corvexapi::ICorvex::Inbox);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (inbox) {
        // The matching messages are gathered before the grid is touched: their number gives the
        // row count, and the old rows stay on show while the inbox is read. If there is no inbox
        // at all, the rows stay as they are.
        std::vector<engine::EngineRef<corvexapi::IInboxMessage>> items;
        const int count = inbox.Property<int>("Count");
        for (int i = 1; i <= count; ++i) {
            auto message = inbox.Object<corvexapi::IInboxMessage>(&corvexapi::IInbox::GetMessage, i);
            // The rows end where the engine has no more to give.
            if (!message) {
                break;
            }
            // Messages are matched by sender ID, so those without one cannot match here: the ID
            // looked for is not empty.
            if (message.Property<QString>("FromID") == vOtherUserID) {
                items.push_back(std::move(message));
            }
        }
        grid.SetRedraw(false);
        grid.RemoveRows();
        grid.setRowCount(static_cast<int>(items.size()));
        for (int row = 0; row < static_cast<int>(items.size()); ++row) {
            const auto& message = items[static_cast<std::size_t>(row)];
            grid.SetCellImage(row, QStringLiteral("Type"), HistoryImage(message.Property<int>("ItemType")));
            grid.SetCellValue(row, QStringLiteral("From"), message.Property<QString>("From"));
            grid.SetCellValue(row, QStringLiteral("Subject"), message.Property<QString>("Subject"));
            const double received = message.Property<double>("Received");
            // A date that is not a finite number shows as an empty cell. The C locale keeps the
            // format the same whatever the user's language.
            grid.SetCellValue(row, QStringLiteral("Received"),
                              std::isfinite(received)
                                  ? QLocale::c().toString(FromAutomationDate(received), QStringLiteral("MM/dd/yyyy hh:mm AP"))
                                  : QString());
            // As text the month comes first, so a January date would sort before a December date
            // of the year earlier. The number sorts by time, and a missing date counts as 0, which
            // puts it last when sorted newest first.
            grid.SetCellSortKey(row, QStringLiteral("Received"), std::isfinite(received) ? received : 0.0);
            grid.SetCellValue(row, QStringLiteral("MessageID"), message.Property<int>("MessageID"));
            grid.SetCellValue(row, QStringLiteral("UserID"), message.Property<QString>("FromID"));
            // The position among the matching messages as the inbox gave them; it moves with its
            // row when the grid is sorted.
            grid.SetCellValue(row, QStringLiteral("Index"), row + 1);
        }
        if (!grid.HasSortOrder()) {
            grid.SortBy(QStringLiteral("Received"), Qt::DescendingOrder);
        }
        grid.SetRedraw(true);
    }
    QApplication::restoreOverrideCursor();
    grid.repaint();
}

void frmConferenceDetails::ConferenceStarted(const engine::EngineRef<corvexapi::IConferenceData>& vConference)
{
    m_ConferenceData = vConference;
    // An empty reference is still stored: the tick handler then returns at once, and neither the
    // timer nor the clock is touched.
    if (!m_ConferenceData) {
        return;
    }
    // ConferenceClosed raises this counter. If it differs after an engine read, the conference
    // ended during the read, and going on would start the monitor for a conference that is over.
    const quint64 closings = m_Closings;
    RefreshMediaStatus();
    if (m_Closings != closings) {
        return;
    }
    ctrlStatusMonitorTimer->SetInterval(kMonitorInterval);
    ctrlStatusMonitorTimer->SetEnabled(true);
    // Turns bytes per tick into Kbit per second: times 8 bits and divided by 1024 is a division by
    // 128, and 1000 / interval scales a tick up to a second. With a tick of 500 ms, 1280 bytes
    // give 1280 * 2 / 128 = 20.
    m_GraphScale = (1000.0 / kMonitorInterval) / 128.0;
    m_MonitorSeconds = 0;
    // Marks the next tick as the first, which throws away one traffic reading.
    m_MonitorTag = QStringLiteral("1");
    ctrlElapsedTime->setText(QStringLiteral("00:00:00"));
    const double start = m_ConferenceData.Property<double>("StartTime");
    // The read above may have let the conference close, which sets the time to zero; a late value
    // must not overwrite that.
    if (m_Closings == closings) {
        SetElapsed(start);
    }
}

void frmConferenceDetails::ConferenceClosed()
{
    // Raised before anything else, so a read of the old conference that is still under way finds
    // the change when it returns and drops its result.
    ++m_Closings;
    SetMediaImages(false, false, false, false, false, false);
    ctrlElapsedTime->setText(QStringLiteral("00:00:00"));
    // Halts the monitor before the graphs are emptied, so that no tick adds a point to them
    // afterwards.
    ctrlStatusMonitorTimer->SetInterval(0);
    for (ScrollGraph* graph : {ctrlVideoGraph, ctrlVoiceGraph, ctrlDataGraph}) {
        graph->Reset();
    }
    ClearParticipantsList();
    // Makes the desktop row anew once the grid has columns, which also removes a progress text
    // left in it.
    ClearApplications();
    DisplayStatus();
    // A sharing the conference took with it gives the main window back.
    RestoreMainWindow();
}

void frmConferenceDetails::SetMaxHeight(int vHeight)
{
    if (m_ControlSize) {
        m_ControlSize->SetMaxHeight(vHeight);
    }
}

double frmConferenceDetails::Now() const
{
    // A clock put in by the owner goes first; otherwise the local time is used. Both have to count
    // in automation days, since SetElapsed subtracts the start time from it.
    return m_Now ? m_Now() : AutomationDateNow();
}

void frmConferenceDetails::SetElapsed(double startTime)
{
    // An unknown start leaves the time as it is; one in the future counts as now.
    if (!UsableDate(startTime)) {
        return;
    }
    const double elapsed = Now() - startTime;
    ctrlElapsedTime->setText(std::isfinite(elapsed) && elapsed > 0 ? TimeOfDayText(elapsed) : QStringLiteral("00:00:00"));
}

void frmConferenceDetails::SetMediaImages(bool videoActive, bool voiceActive, bool dataActive, bool videoSecured,
                                          bool voiceSecured, bool dataSecured)
{
    // The two labels lie on one spot, so exactly one of them may be shown; the pair is switched
    // together.
    const auto pair = [](QLabel* on, QLabel* off, bool state) {
        on->setVisible(state);
        off->setVisible(!state);
    };
    pair(ctrlVideoActiveStatus, ctrlVideoNotActiveStatus, videoActive);
    pair(ctrlVoiceActiveStatus, ctrlVoiceNotActiveStatus, voiceActive);
    pair(ctrlDataActiveStatus, ctrlDataNotActiveStatus, dataActive);
    pair(ctrlVideoSecured, ctrlVideoNotSecured, videoSecured);
    pair(ctrlVoiceSecured, ctrlVoiceNotSecured, voiceSecured);
    pair(ctrlDataSecured, ctrlDataNotSecured, dataSecured);
}

void frmConferenceDetails::RefreshMediaStatus()
{
    if (!m_ConferenceData) {
        return;
    }
    const auto& data = m_ConferenceData;
    const quint64 closings = m_Closings;
    // All six values are read before any image changes. If the conference closes during one of the
    // reads, the whole set is dropped and the idle images set by ConferenceClosed remain.
    const bool videoActive = data.Property<bool>("VideoActive");
    const bool voiceActive = data.Property<bool>("VoiceActive");
    const bool dataActive = data.Property<bool>("DataActive");
    const bool videoSecured = data.Property<bool>("VideoSecured");
    const bool voiceSecured = data.Property<bool>("VoiceSecured");
    const bool dataSecured = data.Property<bool>("DataSecured");
    if (m_Closings == closings) {
        SetMediaImages(videoActive, voiceActive, dataActive, videoSecured, voiceSecured, dataSecured);
    }
}

void frmConferenceDetails::ctrlStatusMonitorTimer_Timer()
{
    if (!m_ConferenceData) {
        return;
    }
    // Each engine read below may let ConferenceClosed run, so the counter is compared again after
    // it and before anything is shown.
    const quint64 closings = m_Closings;
    const auto closed = [&] { return m_Closings != closings; };
    // Taken before the first engine read, because ConferenceClosed sets the interval to 0.
    const int interval = ctrlStatusMonitorTimer->Interval();
    const double start = m_ConferenceData.Property<double>("StartTime");
    if (closed()) {
        return;
    }
    if (UsableDate(start)) {
        SetElapsed(start);
        // Counts the monitor's running time by ticks, not by the clock; it stands still while the
        // start time is unknown.
        m_MonitorSeconds += interval / 1000.0;
        // The media images change most at the start, so they are read at each tick for the first
        // 10 seconds and then when the rounded count is a multiple of 5. With a tick of one second
        // that is 1 to 9, then 10, 15, 20 and so on.
        if (m_MonitorSeconds < 10 || static_cast<qint64>(std::nearbyint(m_MonitorSeconds)) % 5 == 0) {
            RefreshMediaStatus();
        }
    }
    if (closed()) {
        return;
    }
    // The first tick drops what the engine counted before the monitor ran.
    if (m_MonitorTag == QLatin1String("1")) {
        m_ConferenceData.TryCall(&corvexapi::IConferenceData::GetTrafficDifferential);
        m_MonitorTag = QStringLiteral("0");
        if (closed()) {
            return;
        }
    }
    // The traffic counted since the call before. If the call fails, the graphs get no point for
    // this tick and do not fall to zero.
    const auto traffic = m_ConferenceData.TryCall(&corvexapi::IConferenceData::GetTrafficDifferential);
    if (!traffic || closed()) {
        return;
    }
    const auto scaled = [this](int bytes, const ScrollGraph& graph) { return GraphValue(bytes, m_GraphScale, graph); };
    // The argument order is voice, video, data, each with incoming before outgoing. It differs
    // from the order of the graphs below, so the numbers must not be swapped.
    const int voiceIn = traffic->argumentAt<0>();
    const int voiceOut = traffic->argumentAt<1>();
    const int videoIn = traffic->argumentAt<2>();
    const int videoOut = traffic->argumentAt<3>();
    const int dataIn = traffic->argumentAt<4>();
    const int dataOut = traffic->argumentAt<5>();
    ctrlVideoGraph->SetNextValue(scaled(videoIn, *ctrlVideoGraph), scaled(videoOut, *ctrlVideoGraph));
    ctrlVoiceGraph->SetNextValue(scaled(voiceIn, *ctrlVoiceGraph), scaled(voiceOut, *ctrlVoiceGraph));
    ctrlDataGraph->SetNextValue(scaled(dataIn, *ctrlDataGraph), scaled(dataOut, *ctrlDataGraph));
}

// Turns the bytes of one tick into a point on the graph. With a scale of 1/128, 1280 bytes are 10;
// on the voice graph, whose top is 20, 5120 bytes would be 40 and are drawn as 20.
int frmConferenceDetails::GraphValue(int bytes, double scale, const ScrollGraph& graph)
{
    const double rate = std::nearbyint(static_cast<double>(bytes) * scale);
    if (!std::isfinite(rate)) {
        return graph.MinValue();
    }
    // Limited while still a double: converting a double outside the range of int is undefined.
    return static_cast<int>(std::clamp(rate, static_cast<double>(graph.MinValue()), static_cast<double>(graph.MaxValue())));
}

void frmConferenceDetails::SetDataGraphScale()
{
    // Works from m_LastBandwidth, so DisplayStatus stores the new value before calling this.
    ctrlDataGraph->SetMaxValue(DataGraphMaximum(m_LastBandwidth));
    const int minimum = ctrlDataGraph->MinValue();
    const int k = static_cast<int>(orvane::RoundHalfEven((ctrlDataGraph->MaxValue() - minimum) / 4.0));
    // The top label shows the maximum itself and the three between are steps from the minimum. For
    // 131072 bit/s and a minimum of 0 the top is 140, the step 35 and the labels 35, 70 and 105.
    // Label 0 needs no change because the minimum stays.
    ctlGlimraScale[4]->setText(QString::number(ctrlDataGraph->MaxValue()));
    for (int i = 1; i <= 3; ++i) {
        ctlGlimraScale[static_cast<std::size_t>(i)]->setText(QString::number(minimum + i * k));
    }
}

// Brings the desktop row in line with the engine: ticks, explanation, row height and bandwidth. It
// is called after sharing events and after edits, so what the user sees is the engine's state and
// not merely the last click.
void frmConferenceDetails::DisplayStatus()
{
    ConferenceGrid& grid = *ctrlApplications;
    if (grid.rowCount() == 0) {
        return;
    }
    const int line = ActiveLine();
    const auto sharing = Sharing();
    const int status = sharing.Property<int>("Status");
    // Check states: 0 cleared, 1 ticked for the user's own sharing, and 2, the third state, when
    // the other party is the one sharing.
    int share = 0;
    int control = 0;
    QString body;
    // Without a conference the sharing status is not looked at, and both ticks stay cleared.
    if (line < 1) {
        body = QStringLiteral("There is no active conference at the moment");
    } else {
        switch (status) {
            case ASCapturing:
                share = 1;
                body = QStringLiteral("You are sharing desktop with other participants and they can not have control.");
                break;
            case ASCapturingAllowControl:
                share = 1;
                control = 1;
                body = QStringLiteral("You are sharing desktop with other participants and they can have control.");
                break;
            case ASDisplaying:
                share = 2;
                body = sharing.Property<QString>("ScreenName") +
                       QStringLiteral("is sharing desktop and you can not have control.");
                break;
            case ASDisplayingAllowControl:
                share = 2;
                control = 2;
                body = sharing.Property<QString>("ScreenName") +
                       QStringLiteral("is sharing desktop and you can have control.");
                break;
            default:
                body = QStringLiteral("Application sharing is not active");
                break;
        }
    }
    // Written with SetCellValue and not EditCell, so showing a state does not run the edit
    // callbacks and start or stop a sharing.
    grid.SetCellValue(0, QStringLiteral("Sharing"), share);
    grid.SetCellValue(0, QStringLiteral("AllowControl"), control);
    grid.SetCellValue(0, QStringLiteral("body"), body);
    grid.SetCellColour(0, QStringLiteral("body"), kNavy);
    // The text is measured at the column's width in a rectangle 10000 pixels high, so the height
    // is free to grow with the wrapped lines. A text of 13 pixels gives a row of 13 + 19 + 3 = 35.
    const int bodyWidth = grid.columnWidth(grid.ColIndex(QStringLiteral("body")));
    const int textHeight =
        QFontMetrics(grid.font()).boundingRect(QRect(0, 0, bodyWidth, 10000), Qt::TextWordWrap, body).height();
    grid.setRowHeight(0, textHeight + kSharingRowHeight + 3);

    // While the other party's desktop is on show, the bandwidth is that of their sharing;
    // otherwise it is the user's own setting.
    const bool viewing = line >= 1 && (status == ASDisplaying || status == ASDisplayingAllowControl);
    const qint32 bandwidth = viewing ? sharing.Property<int>("Bandwidth") : UserStatus().Property<int>("GlimraBandwidth");
    grid.SetCellValue(0, QStringLiteral("Bandwidth"), bandwidth);
    // Rescaling is skipped for an unchanged bandwidth, since this method runs often.
    if (bandwidth != m_LastBandwidth) {
        m_LastBandwidth = bandwidth;
        SetDataGraphScale();
    }
    grid.repaint();
}

// Answers true to forbid the edit. The row is not looked at because the grid has just one.
bool frmConferenceDetails::ctrlApplications_RequestEdit(int, const QString& key)
{
    const bool bandwidth = key == QLatin1String("Bandwidth");
    const bool sharingCell = key == QLatin1String("Sharing");
    const bool controlCell = key == QLatin1String("AllowControl");
    if (!bandwidth && !sharingCell && !controlCell) {
        return true;
    }
    // Without a conference the bandwidth can still be chosen for later, but there is nothing to
    // share or control.
    if (ActiveLine() <= 0) {
        return !bandwidth;
    }
    const int status = Sharing().Property<int>("Status");
    if (sharingCell) {
        // While the other party is sharing, the user cannot start or stop a sharing from here.
        return status == ASDisplaying || status == ASDisplayingAllowControl;
    }
    if (controlCell) {
        // Control can be given or taken back only while the user's own desktop is being shared.
        return status != ASCapturing && status != ASCapturingAllowControl;
    }
    // The bandwidth may change when sharing is inactive or the user is the one sharing. In the
    // remaining states, such as viewing, the cell shows the other side's value and is locked.
    return status != ASNotActive && status != ASCapturing && status != ASCapturingAllowControl;
}

void frmConferenceDetails::ctrlApplications_AfterCommitEdit(int row, const QString& key)
{
    // The grid has stored the new value before this call, so the cell already holds the user's
    // choice.
    const int value = ctrlApplications->CellValue(row, key).toInt();
    if (key == QLatin1String("Bandwidth")) {
        UserStatus().SetProperty("GlimraBandwidth", value);
    } else if (key == QLatin1String("Sharing")) {
        // The tick is only a request. GlimraStarted or GlimraStopped later shows the real state
        // through DisplayStatus.
        if (value == 1) {
            Sharing().Invoke(&corvexapi::IApplicationSharing::Start);
        } else {
            Sharing().Invoke(&corvexapi::IApplicationSharing::Stop);
        }
    } else if (key == QLatin1String("AllowControl")) {
        Sharing().TryCall(&corvexapi::IApplicationSharing::AllowControl, value == 1);
        // Reads the state back, so the tick returns to what the engine reports if the change did
        // not take.
        DisplayStatus();
    }
}

void frmConferenceDetails::SetApplicationProgress(const QString& progress)
{
    // Built from "Original" and not from the text on show, so one progress text replaces the last
    // instead of being added to it.
    ctrlApplications->SetCellValue(0, QStringLiteral("Application"),
                                   ctrlApplications->CellValue(0, QStringLiteral("Original")).toString() + progress);
}

void frmConferenceDetails::GlimraStarted(bool vIsStarted, int, const QString& vErrorDesc)
{
    if (ctrlApplications->rowCount() == 0) {
        return;
    }
    if (vIsStarted) {
        SetApplicationProgress(QStringLiteral("   Progress: Started..."));
        const auto sharing = Sharing();
        // Only the side whose desktop is captured hides its main window; a viewer keeps it.
        if (sharing.Property<int>("Status") == ASCapturing) {
            HideMainWindow();
        }
        // Each sharing begins without control; ticking "Allow Control" grants it afterwards.
        sharing.TryCall(&corvexapi::IApplicationSharing::AllowControl, false);
    } else {
        SetApplicationProgress(QStringLiteral("   Progress: Failed..., ") + vErrorDesc);
    }
    DisplayStatus();
    // The progress text stays this long before ctrlGlimraRefresh_Timer puts the plain caption
    // back. The failure text is taken away in the same way.
    ctrlGlimraRefresh->SetInterval(kProgressMilliseconds);
}

void frmConferenceDetails::GlimraStopped()
{
    if (ctrlApplications->rowCount() == 0) {
        return;
    }
    RestoreMainWindow();
    // RestoreMainWindow returns the window only if this form hid it while visible; this brings it
    // to the user in the other cases too.
    if (QWidget* main = MainModule::g_MainFrm) {
        WindowManager::BringBack(*main);
    }
    SetApplicationProgress(QStringLiteral("   Progress: Stopped..."));
    DisplayStatus();
    ctrlGlimraRefresh->SetInterval(kProgressMilliseconds);
}

void frmConferenceDetails::ctrlGlimraRefresh_Timer()
{
    if (ctrlApplications->rowCount() > 0) {
        ctrlApplications->SetCellValue(0, QStringLiteral("Application"),
                                       ctrlApplications->CellValue(0, QStringLiteral("Original")));
    }
    // Makes the timer act once: the next progress text sets the interval again.
    ctrlGlimraRefresh->SetInterval(0);
    ctrlApplications->repaint();
}

void frmConferenceDetails::HideMainWindow()
{
    QWidget* main = MainModule::g_MainFrm;
    if (main == nullptr) {
        return;
    }
    // A window that was already out of sight is not remembered, so RestoreMainWindow does not
    // bring up what the sharing did not hide.
    if (main->isVisible()) {
        m_HiddenMainWindow = main;
    }
    WindowManager::Hide(*main);
    const frmMDIMain* shell = MainModule::MainWindow();
    // With the main window hidden and no tray icon the user would have no way left to stop the
    // sharing, so the small window offers one.
    if (shell == nullptr || shell->m_SysTrayFrm == nullptr || !shell->m_SysTrayFrm->HasIcon()) {
        ShowSharingControls();
    }
    // The engine leaving ends the sharing without a stop event.
    if (MainModule::g_Engine) {
        // This runs at each start of a sharing; the unique connection keeps repeated starts from
        // adding further ones.
        connect(MainModule::g_Engine.get(), &engine::EngineConnection::EngineLeft, this,
                &frmConferenceDetails::RestoreMainWindow, Qt::UniqueConnection);
    }
}

void frmConferenceDetails::ShowSharingControls()
{
    // Made on first use and kept for later sharings, so its signals are connected once.
    if (!m_SharingControls) {
        m_SharingControls = std::make_unique<conference::frmSharingControls>();
        connect(m_SharingControls.get(), &conference::frmSharingControls::StopSharing, this,
                [this] { Sharing().Invoke(&corvexapi::IApplicationSharing::Stop); });
        // The sharing goes on; the window only comes back to the user. The
        // small window stays in front of it: without a window manager nothing
        // else keeps it on top.
        connect(m_SharingControls.get(), &conference::frmSharingControls::ShowMainWindow, this, [this] {
            if (QWidget* main = MainModule::g_MainFrm) {
                WindowManager::BringBack(*main);
            }
            m_SharingControls->raise();
        });
    }
    // Hidden a moment ago (a sharing stopped and started again), the small
    // window is shown once the window manager has let go of it: shown before,
    // it would lose the state that keeps it above as the window manager lets
    // go, and be managed anew as a window like the others.
    WindowManager::ShowOnceWithdrawn(*m_SharingControls, [this] {
        m_SharingControls->show();
        m_SharingControls->raise();
    });
}

void frmConferenceDetails::RestoreMainWindow()
{
    // Runs on a stop, on the conference's end and when the engine leaves, so it has to work with
    // nothing hidden and no small window made.
    if (m_SharingControls) {
        WindowManager::Hide(*m_SharingControls);
    }
    if (QWidget* main = m_HiddenMainWindow) {
        WindowManager::BringBack(*main);
    }
    // Forgotten after use, so the next conference to close does not bring the window forward
    // again.
    m_HiddenMainWindow = nullptr;
}

void frmConferenceDetails::ctrlTabRefreshTimer_Timer()
{
    // Repaints the tab bar shortly after the sharing tab was selected. ctrlMainTab_TabSelected
    // sets the tag and a 10 ms interval; both are cleared here, so it happens once per selection.
    if (ctrlTabRefreshTimer->Tag == QLatin1String("1")) {
        ctrlMainTab->tabBar()->update();
    }
    ctrlTabRefreshTimer->SetInterval(0);
    ctrlTabRefreshTimer->Tag = QStringLiteral("0");
}

void frmConferenceDetails::ctrlMainTab_TabSelected(int index)
{
    // Decided by the tab's key, as positions vary with the device. With no tab selected the key is
    // empty and nothing is refreshed.
    const QString key = ctrlMainTab->tabBar()->tabData(index).toString();
    if (key == QLatin1String("ApplicationSharing")) {
        RefreshApplications();
        ctrlTabRefreshTimer->Tag = QStringLiteral("1");
        ctrlTabRefreshTimer->SetInterval(10);
    } else if (key == QLatin1String("Voice")) {
        // The voice and video controls are read from the client when their tab is opened, so they
        // show changes made elsewhere in the meantime.
        FillVoiceControls();
    } else if (key == QLatin1String("Video")) {
        FillVideoQuality();
    }
}

int frmConferenceDetails::SliderStep() const
{
    // With a maximum of 31 this is 65536 / 32 = 2048 per position, so the highest position stands
    // for 63488. Both volume sliders have the same range, so one step serves both.
    return 65536 / (ctrlSpeakerVolume->Max() + 1);
}

void frmConferenceDetails::FillVoiceControls()
{
    const auto& client = MainModule::g_ConferencingClient;
    if (!client) {
        return;
    }
    // The position nearest to the volume, so a volume the slider wrote reads
    // back at the same position.
    const int step = SliderStep();
    const auto position = [this, step](int volume) {
        // 63488 / 2048 is exactly 31, and 5000 gives 2.44 and so position 2. 65535 rounds to 32
        // and is held at 31, while -1 rounds to 0.
        return std::clamp(static_cast<int>(std::lround(static_cast<double>(volume) / step)), ctrlSpeakerVolume->Min(),
                          ctrlSpeakerVolume->Max());
    };
    ctrlSpeakerVolume->SetValue(position(client->SpeakerVolume()));
    ctrlMicrophoneVolume->SetValue(position(client->MicrophoneVolume()));
    ctrlMicrophoneActive->setChecked(client->MicrophoneActive());
    ctrlVoiceActive->setChecked(client->SpeakerActive());
}

void frmConferenceDetails::FillVideoQuality()
{
    if (const auto& client = MainModule::g_ConferencingClient) {
        // Quality and slider position are the same number, so nothing is converted here or in
        // VideoQuality_Scroll.
        ctrlVideoQuality->SetValue(client->ReceivingVideoQuality());
    }
}

void frmConferenceDetails::SpeakerVolume_Scroll(int lPos)
{
    if (const auto& client = MainModule::g_ConferencingClient) {
        // Position 16 sets 16 * 2048 = 32768. FillVoiceControls divides by the same step, which is
        // what makes the position come back unchanged.
        client->SetSpeakerVolume(lPos * SliderStep());
    }
}

void frmConferenceDetails::MicrophoneVolume_Scroll(int lPos)
{
    if (const auto& client = MainModule::g_ConferencingClient) {
        client->SetMicrophoneVolume(lPos * SliderStep());
    }
}

void frmConferenceDetails::VideoQuality_Scroll(int lPos)
{
    if (const auto& client = MainModule::g_ConferencingClient) {
        client->SetReceivingVideoQuality(lPos);
    }
}

void frmConferenceDetails::ctrlDetachRemoteVideo_Click()
{
    if (ctrlDetachRemoteVideo->isChecked()) {
        m_DetachedRemoteVideoFrm->show();
        const auto& client = MainModule::g_ConferencingClient;
        // Told after showing whether a remote picture is running at the moment; with no client the
        // answer is no. Later changes arrive through EnableRemoteVideo.
        m_DetachedRemoteVideoFrm->RemoteVideoEnabled(client && client->RemoteVideoEnabled());
    } else {
        m_DetachedRemoteVideoFrm->hide();
    }
}

void frmConferenceDetails::DetachedRemoteVideo_MenuClick(int vIndex, const QString&, bool)
{
    // The window's own Close clears the Detach box, which hides the window.
    if (vIndex == 6) {
        ctrlDetachRemoteVideo->setChecked(false);
        // setChecked does not emit clicked, so the handler that hides the window is called
        // directly.
        ctrlDetachRemoteVideo_Click();
    }
}

void frmConferenceDetails::EnableRemoteVideo(bool vEnable)
{
    if (m_DetachedRemoteVideoFrm) {
        m_DetachedRemoteVideoFrm->RemoteVideoEnabled(vEnable);
    }
}

void frmConferenceDetails::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The strip and the tabs fill the window; again after the layout below,
    // whose size changes may come without an event of their own while the
    // window is being shown.
    const auto fit = [this] {
        // The strip is 6 pixels wider than the window. The tabs take what is left below it, and a
        // window lower than the strip gives them height 0 and not a negative one.
        ctrlImage->setGeometry(0, 0, width() + 6, Px(kTitleHeight));
        ctrlMainTab->setGeometry(0, ctrlImage->height(), width(), std::max(0, height() - ctrlImage->height()));
    };
    fit();
    // The resize and ArangeControls calls below can resize this window again. Such a nested event
    // only fits the children; without this guard it would store a height and rearrange the main
    // window from within itself.
    if (m_InResize) {
        return;
    }
    m_InResize = true;
    frmMDIMain* main = MainModule::MainWindow();
    const int page = MainModule::g_CurrentPage;
    // The table holds one height for each page from 1 to kSize; with no main window or a page
    // outside that range, no height is kept.
    if (main != nullptr && page >= 1 && page <= MainModule::PageSplitTable.kSize) {
        qint32& split = MainModule::PageSplitTable[page].BottomHeight;
        // A negative entry means that the page has not been laid out yet. From then on each resize
        // stores the current height in twips, so the page gets it back later.
        if (split >= 0) {
            split = orvane::PixelsToTwips(height());
        } else {
            // The first layout of the page: half the main window's height on
            // the conference page, a third elsewhere.
            const double share = page == MainModule::sotActiveConferences ? 0.5 : 0.33;
            // Half of an area 9000 twips high is 4500 twips, or 300 pixels at 15 twips to a pixel.
            // The value is stored before resizing, because the nested event does not store one.
            split = static_cast<qint32>(orvane::RoundHalfEven(share * orvane::PixelsToTwips(main->ctrlMDIClient->height())));
            resize(width(), orvane::TwipsToPixels(split));
        }
    }
    if (main != nullptr) {
        // The height of this window decides how much is left for the page above, so the main
        // window lays out its controls again.
        main->ArangeControls(true);
    }
    fit();
    m_InResize = false;
}

bool frmConferenceDetails::eventFilter(QObject* watched, QEvent* event)
{
    // Each panel's grid fills the panel.
    if (event->type() == QEvent::Resize) {
        for (ConferenceGrid* grid : {ctrlParticipants, ctrlCallHistoryView, ctrlApplications}) {
            if (watched == grid->parentWidget()) {
                grid->setGeometry(grid->parentWidget()->rect());
            }
        }
        // The event is passed on after the grid is fitted; the panel still has to handle its own
        // resize.
        return QWidget::eventFilter(watched, event);
    }
    const bool mouseEvent = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
                            event->type() == QEvent::MouseButtonRelease;
    // Other widgets and other events are left alone, so the cast to a mouse event below holds.
    if ((watched != ctrlImage && watched != ctrlTitleLabel) || !mouseEvent) {
        return QWidget::eventFilter(watched, event);
    }
    // The title strip drags the window's top edge: the height changes within
    // the limiter's bounds and the page below follows.
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                m_Dragging = true;
                // Screen coordinates, because the strip moves with the window's top edge during
                // the drag and a position inside it would shift along.
                m_DragStartY = static_cast<int>(mouse->globalPosition().y());
                m_DragStartHeight = height();
                return true;
            }
            break;
        case QEvent::MouseMove:
            if (m_Dragging && (mouse->buttons() & Qt::LeftButton)) {
                // Moving up makes the window taller: a drag begun at y 500 with a height of 300
                // and now at y 450 asks for 350. It is always worked out from the start values, so
                // clamping on the way leaves no error behind.
                const int wanted = m_DragStartHeight - (static_cast<int>(mouse->globalPosition().y()) - m_DragStartY);
                // The minimum and maximum are the widget's own limits, which clsControlSize looks
                // after. The resize then runs resizeEvent, which stores the height for the page.
                resize(width(), std::clamp(wanted, minimumHeight(), maximumHeight()));
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // Ends the drag whichever button was released, and the event goes on to the widget.
            m_Dragging = false;
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}
