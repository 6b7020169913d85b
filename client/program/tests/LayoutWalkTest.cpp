// Walks every form and dialog of the client as a signed-in user meets them,
// on the fake engine, and reads what the user would see: a label's, button's
// or cell's text wider or taller than its control, a one-line box with a
// scroll bar, a read-only box that hides part of its text, and two visible
// controls that overlap where the design does not lay one over the other;
// and the notices painted on a picture: each whole, where the picture shows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeWidget>

#include <functional>
#include <set>

#include "orvane/commdialogs/testing/SignedInFixture.h"
#include "zarno/ui/CustomButton.h"
#include "orvane/shell/CallDialogs.h"
#include "orvane/shell/MainModule.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/frmAbout.h"
#include "orvane/shell/frmLogin.h"
#include "orvane/shell/frmMDIMain.h"
#include "orvane/shell/frmOptions.h"
#include "orvane/shell/frmPropertyBar.h"
#include "orvane/program/ProgramParts.h"
#include "platform/conferencing/DeviceNotices.h"
#include "platform/conferencing/VideoWindow.h"
#include "testsupport/QtTestEnvironment.h"

namespace {

class LayoutEnvironment : public testsupport::QtTestEnvironment<QApplication> {
public:
    LayoutEnvironment() : QtTestEnvironment("client_layout_tests") {}
    void SetUp() override
    {
        QtTestEnvironment::SetUp();
        MainModule::InitColors();
        orvane::RegisterProgramParts();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new LayoutEnvironment);

// Controls that the design lays over one another on purpose, as
// "window/first+second" with the two object names in either order.
const std::set<QString> kIntendedOverlaps = {
    // A pane's heading stands on its title strip.
    QStringLiteral("frmMDIMain/ctrlImage+ctrlTitleLabel"),
    // The local picture's corrector frame lies over the picture.
    QStringLiteral("frmMDIMain/ctrlLocalCorrector+ctrlLocalVideo"),
    // The two lines of the etched rule.
    QStringLiteral("frmAbout/Line1_0+Line1_1"),
};

// A control's name; an unnamed label goes by its text.
QString Name(const QWidget* widget)
{
    if (!widget->objectName().isEmpty()) {
        return widget->objectName();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return QStringLiteral("\"%1\"").arg(label->text().left(30));
    }
    return QString::fromLatin1(widget->metaObject()->className());
}

QString Where(const QWidget* widget)
{
    return Name(widget->window()) + QLatin1Char('/') + Name(widget);
}

// Controls of our own: internals of Qt's composite widgets (scroll areas'
// viewports and bars, a combo box's parts, a tab widget's stack, a tool
// bar's buttons) are not compared.
bool OwnControl(const QWidget* widget)
{
    if (widget->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QScrollBar*>(widget) != nullptr) {
        return false;
    }
    const QWidget* parent = widget->parentWidget();
    return parent == nullptr ||
           (qobject_cast<const QAbstractScrollArea*>(parent) == nullptr && qobject_cast<const QComboBox*>(parent) == nullptr &&
            qobject_cast<const QTabWidget*>(parent) == nullptr && qobject_cast<const QToolBar*>(parent) == nullptr &&
            qobject_cast<const QAbstractSpinBox*>(parent) == nullptr);
}

class Walker {
public:
    explicit Walker(QStringList& problems) : m_Problems(problems) {}

    void Check(QWidget& window)
    {
        QCoreApplication::processEvents();
        // ZARNO_LAYOUT_SHOTS names a folder for a picture of every face checked.
        if (const QString folder = qEnvironmentVariable("ZARNO_LAYOUT_SHOTS"); !folder.isEmpty()) {
            window.grab().save(QStringLiteral("%1/%2-%3.png").arg(folder, Name(&window)).arg(++m_Shots));
        }
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0) {
                continue;
            }
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                CheckLabel(*label);
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                CheckButton(*button);
            } else if (auto* custom = qobject_cast<CustomButton*>(widget)) {
                CheckText(*custom, custom->Caption(), custom->rect().adjusted(2, 2, -2, -2), false);
            } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
                CheckCells(*view);
            } else if (auto* box = qobject_cast<QAbstractScrollArea*>(widget)) {
                CheckBox(*box);
            } else if (auto* video = qobject_cast<conferencing::VideoWindow*>(widget)) {
                CheckNotices(*video);
            }
            if (OwnControl(widget)) {
                CheckOverlaps(*widget);
            }
        }
    }

private:
    void Report(const QWidget& widget, const QString& what)
    {
        const QString line = Where(&widget) + QLatin1String(": ") + what;
        if (!m_Problems.contains(line)) {
            m_Problems.append(line);
        }
    }

    // The text's extent in the control's font against the room it has.
    void CheckText(const QWidget& widget, const QString& text, const QRect& room, bool wrap)
    {
        if (text.trimmed().isEmpty()) {
            return;
        }
        const QFontMetrics metrics(widget.font());
        const int flags = Qt::TextShowMnemonic | (wrap ? Qt::TextWordWrap : 0);
        const QRect need = metrics.boundingRect(QRect(0, 0, wrap ? room.width() : 100000, 100000), flags, text);
        if (need.width() > room.width() || need.height() > room.height()) {
            Report(widget, QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                               .arg(text.left(60))
                               .arg(need.width())
                               .arg(need.height())
                               .arg(room.width())
                               .arg(room.height()));
        }
    }

    void CheckLabel(const QLabel& label)
    {
        const QString text = label.text();
        if (text.isEmpty() || !label.pixmap().isNull()) {
            return;
        }
        const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
        const bool rich = label.textFormat() == Qt::RichText ||
                          (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        if (!rich) {
            CheckText(label, text, room, label.wordWrap());
            return;
        }
        QTextDocument document;
        document.setDefaultFont(label.font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        if (label.wordWrap()) {
            document.setTextWidth(room.width());
        }
        const QSizeF need = document.size();
        if (need.width() > room.width() + 1 || need.height() > room.height() + 1) {
            Report(label, QStringLiteral("rich text needs %1x%2, has %3x%4")
                              .arg(need.width())
                              .arg(need.height())
                              .arg(room.width())
                              .arg(room.height()));
        }
    }

    void CheckButton(const QAbstractButton& button)
    {
        if (button.text().isEmpty()) {
            return;
        }
        // The check box's or option's mark stands before its text.
        int mark = 0;
        if (qobject_cast<const QCheckBox*>(&button) != nullptr || button.inherits("QRadioButton")) {
            mark = button.style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                   button.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        }
        CheckText(button, button.text(), button.rect().adjusted(mark, 0, 0, 0), false);
    }

    void CheckCells(const QAbstractItemView& view)
    {
        const auto* model = view.model();
        if (model == nullptr || qobject_cast<const QHeaderView*>(&view) != nullptr) {
            return;
        }
        const auto* table = qobject_cast<const QTableView*>(&view);
        const auto* tree = qobject_cast<const QTreeView*>(&view);
        if (table == nullptr && tree == nullptr) {
            return;
        }
        for (int column = 0; column < model->columnCount(); ++column) {
            const bool hidden = table != nullptr ? table->isColumnHidden(column) : tree->isColumnHidden(column);
            const int width = table != nullptr ? table->columnWidth(column) : tree->columnWidth(column);
            if (hidden || width <= 0) {
                continue;
            }
            // A tree's first column is indented by its depth; its labels scroll sideways.
            if (tree != nullptr) {
                continue;
            }
            for (int row = 0; row < model->rowCount(); ++row) {
                const QModelIndex index = model->index(row, column);
                const int need = view.sizeHintForIndex(index).width();
                if (need > width) {
                    Report(view, QStringLiteral("cell %1,%2 \"%3\" needs %4, has %5")
                                     .arg(row)
                                     .arg(column)
                                     .arg(index.data().toString())
                                     .arg(need)
                                     .arg(width));
                }
            }
        }
    }

    void CheckBox(const QAbstractScrollArea& box)
    {
        const QFontMetrics metrics(box.font());
        const bool oneLine = box.viewport()->height() < 2 * metrics.lineSpacing();
        if (oneLine && (box.verticalScrollBar()->isVisible() || box.horizontalScrollBar()->isVisible())) {
            Report(box, QStringLiteral("a one-line box shows a scroll bar"));
        }
        // A box the user only reads must show all its text when it offers no
        // scroll bar to reach the rest; and no box shows a scroll bar for text
        // that its lines would hold but for the margins.
        const QTextDocument* document = nullptr;
        bool readOnly = false;
        int need = 0;
        if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&box)) {
            document = plain->document();
            readOnly = plain->isReadOnly();
            // A plain text box's layout counts lines.
            need = static_cast<int>(document->documentLayout()->documentSize().height()) * metrics.lineSpacing();
        } else if (const auto* rich = qobject_cast<const QTextEdit*>(&box)) {
            document = rich->document();
            readOnly = rich->isReadOnly();
            need = static_cast<int>(document->size().height() - 2 * document->documentMargin());
        }
        if (document == nullptr || document->isEmpty()) {
            return;
        }
        const int room = box.viewport()->height();
        if (box.verticalScrollBar()->isVisible()) {
            if (need <= room) {
                Report(box, QStringLiteral("shows a scroll bar for text that fits (%1 of %2 pixels)").arg(need).arg(room));
            }
        } else if (readOnly && need + 2 * static_cast<int>(document->documentMargin()) > room + 1) {
            Report(box, QStringLiteral("shows %1 of the %2 pixels its text needs").arg(room).arg(need));
        }
    }

    // What the user sees of a control, in its window's coordinates: what its
    // parents leave of it, less the controls laid over it.
    static QRegion Visible(const QWidget& widget)
    {
        const QWidget* window = widget.window();
        QRegion visible(QRect(widget.mapTo(window, QPoint()), widget.size()));
        for (const QWidget* inner = &widget; inner != window; inner = inner->parentWidget()) {
            const QWidget* parent = inner->parentWidget();
            visible &= QRect(parent->mapTo(window, QPoint()), parent->size());
            const QObjectList& siblings = parent->children();
            for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(inner)) + 1; i < siblings.size(); ++i) {
                const auto* above = qobject_cast<const QWidget*>(siblings[i]);
                if (above != nullptr && !above->isWindow() && above->isVisible()) {
                    visible -= QRect(above->mapTo(window, QPoint()), above->size());
                }
            }
        }
        return visible;
    }

    // The notices painted on a picture: within what shows of it, each line
    // within its notice's width and all lines together the whole text.
    void CheckNotices(const conferencing::VideoWindow& video)
    {
        const QRegion visible = Visible(video);
        const QPoint origin = video.mapTo(video.window(), QPoint());
        for (const auto& place : video.NoticeLayout()) {
            const QRect rect = place.rect.translated(origin);
            if (!(QRegion(rect) - visible).isEmpty()) {
                Report(video, QStringLiteral("notice \"%1\" at %2,%3 %4x%5 is not all in sight")
                                  .arg(place.text.left(40))
                                  .arg(rect.x())
                                  .arg(rect.y())
                                  .arg(rect.width())
                                  .arg(rect.height()));
            }
            if (place.lines.join(QString()) != place.text) {
                Report(video, QStringLiteral("notice \"%1\" is painted as \"%2\"").arg(place.text, place.lines.join(QString())));
            }
            const QFontMetrics metrics(place.font);
            for (const QString& line : place.lines) {
                if (metrics.horizontalAdvance(line.trimmed()) > place.rect.width()) {
                    Report(video, QStringLiteral("notice line \"%1\" needs %2, has %3")
                                      .arg(line)
                                      .arg(metrics.horizontalAdvance(line.trimmed()))
                                      .arg(place.rect.width()));
                }
            }
            if (metrics.height() * place.lines.size() > place.rect.height()) {
                Report(video, QStringLiteral("notice \"%1\" has %2 lines in %3 pixels")
                                  .arg(place.text.left(40))
                                  .arg(place.lines.size())
                                  .arg(place.rect.height()));
            }
        }
    }

    // Where a control shows something: a label only where its text stands,
    // any other control over its whole place.
    static QRect Ink(const QWidget& widget)
    {
        const auto* label = qobject_cast<const QLabel*>(&widget);
        if (label == nullptr || !label->pixmap().isNull() || label->text().isEmpty() ||
            (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text()))) {
            return widget.geometry();
        }
        const QRect room = label->contentsRect();
        const int flags = Qt::TextShowMnemonic | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QSize text =
            label->fontMetrics().boundingRect(QRect(0, 0, label->wordWrap() ? room.width() : 100000, 100000), flags,
                                              label->text()).size().boundedTo(room.size());
        return QStyle::alignedRect(label->layoutDirection(), QStyle::visualAlignment(label->layoutDirection(), label->alignment()),
                                   text, room)
            .translated(label->pos());
    }

    void CheckOverlaps(const QWidget& widget)
    {
        const QWidget* parent = widget.parentWidget();
        if (parent == nullptr || widget.isWindow()) {
            return;
        }
        for (QObject* object : parent->children()) {
            auto* other = qobject_cast<QWidget*>(object);
            if (other == nullptr || other == &widget || other->isWindow() || !other->isVisible() || !OwnControl(other) ||
                other->width() <= 0 || other->height() <= 0) {
                continue;
            }
            // Each pair once.
            if (Name(other) < Name(&widget)) {
                continue;
            }
            if (!Ink(widget).intersects(Ink(*other))) {
                continue;
            }
            const QString prefix = Name(widget.window()) + QLatin1Char('/');
            if (kIntendedOverlaps.count(prefix + Name(&widget) + QLatin1Char('+') + Name(other)) != 0 ||
                kIntendedOverlaps.count(prefix + Name(other) + QLatin1Char('+') + Name(&widget)) != 0) {
                continue;
            }
            const auto text = [](const QRect& r) {
                return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            };
            Report(widget, QStringLiteral("at %1 overlaps %2 at %3").arg(text(Ink(widget)), Name(other), text(Ink(*other))));
        }
    }

    QStringList& m_Problems;
    int m_Shots = 0;
};

constexpr double kMorning = 45000.0 + 9.25 / 24.0;     // 15 March 2023, 09:15
constexpr double kAfternoon = 45000.0 + 21.75 / 24.0;  // 15 March 2023, 21:45
constexpr double kNoon = 45000.0 + 12.0 / 24.0;

class LayoutWalkTest : public SignedInFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SignIn({
            {"ICommunicationCenter.Member", true},
            {"IStatus.GlimraBandwidth", 131072},
            {"IOptions.ConferencingDevice", 1},
            {"IInbox.Count", 3},
        }));
        // A message, a missed call and a call of the history, at each time of day.
        const double received[] = {kMorning, kAfternoon, kNoon};
        const int types[] = {11, 5, 8};
        for (int i = 1; i <= 3; ++i) {
            const QString prefix = QStringLiteral("IInbox.Message.%1.").arg(i);
            m_Fake.SetValue(prefix + QStringLiteral("MessageID"), 100 + i);
            m_Fake.SetValue(prefix + QStringLiteral("FromID"), QStringLiteral("bob"));
            m_Fake.SetValue(prefix + QStringLiteral("From"), QStringLiteral("Bob Builder"));
            m_Fake.SetValue(prefix + QStringLiteral("ItemType"), types[i - 1]);
            m_Fake.SetValue(prefix + QStringLiteral("Subject"), QStringLiteral("About the offer"));
            m_Fake.SetValue(prefix + QStringLiteral("Received"), received[i - 1]);
        }
    }

    void TearDown() override
    {
        CloseMainWindow();
        SignOff();
        ExpectEverythingReleased();
    }

    // Opens a dialog of the stack, checks it with `faces` applied one after
    // another (none: as it opens), and closes it.
    void CheckDialog(int type, const std::vector<std::function<void(QWidget&)>>& faces = {})
    {
        const auto form = MainModule::g_ModalForms->CreateModalForm(type);
        ASSERT_TRUE(form) << type;
        MainModule::g_ModalForms->ActivateForm(type);
        QWidget& window = *form;
        m_Walker.Check(window);
        for (const auto& face : faces) {
            face(window);
            m_Walker.Check(window);
        }
        MainModule::g_ModalForms->CloseTopForm();
    }

    QStringList m_Problems;
    Walker m_Walker{m_Problems};
};

TEST_F(LayoutWalkTest, EveryFormAndDialogShowsItsTextsWholeWithoutScrollBarsOnOneLineOrOverlaps)
{
    {
        frmLogin login;
        login.ShowLogin();
        login.show();
        m_Walker.Check(login);
        login.ShowMessage(QStringLiteral("Connecting to site example.org...\r\nPlease wait..."), false);
        m_Walker.Check(login);
        login.ShowChangePassword();
        m_Walker.Check(login);
        login.hide();
    }

    MainModule::InitCommandFlags(m_ClsCorvex->m_Corvex);
    OpenMainWindow();
    m_Main->resize(1024, 740);
    // A call without any of this computer's devices: the camera's picture
    // names all three.
    auto& notices = conferencing::DeviceNotices::Instance();
    notices.Set(conferencing::LocalDevice::Camera, QStringLiteral("No camera: the test pattern is sent"));
    notices.Set(conferencing::LocalDevice::Microphone,
                QStringLiteral("The microphone \"default\" is missing (No such file or directory)"));
    notices.Set(conferencing::LocalDevice::Speaker,
                QStringLiteral("The speaker \"default\" is missing (No such file or directory)"));
    for (const int page : {MainModule::sotStatus, MainModule::sotCurrentUser, MainModule::sotInbox,
                           MainModule::sotMissedCalls, MainModule::sotCallHistory, MainModule::sotPublicAddressBook,
                           MainModule::sotActiveConferences}) {
        m_Main->ShowAppropriateForm(page, 0);
        m_Walker.Check(*m_Main);
    }
    for (const auto device : {conferencing::LocalDevice::Camera, conferencing::LocalDevice::Microphone,
                              conferencing::LocalDevice::Speaker}) {
        notices.Set(device, QString());
    }

    // A window manager may resize the window while it is minimised and then
    // restore it without a resize of its own: the tree, the property bar, the
    // page and its detail form take the size the window has.
    m_Main->ShowAppropriateForm(MainModule::sotPublicAddressBook, 0);
    m_Main->showMinimized();
    m_Main->resize(1200, 860);
    m_Main->setWindowState(m_Main->windowState() & ~Qt::WindowMinimized);
    QCoreApplication::processEvents();
    {
        const QWidget& client = *m_Main->ctrlMDIClient;
        ASSERT_NE(m_Main->m_BottomFrm, nullptr);
        const QWidget& detail = *m_Main->m_BottomFrm->Form();
        EXPECT_EQ(m_Main->m_PropertyBarFrm->width(), client.width());
        EXPECT_EQ(m_Main->m_TopFrm->width(), client.width());
        EXPECT_EQ(detail.width(), client.width());
        EXPECT_NEAR(detail.geometry().bottom() + 1, client.height(), 1);
        EXPECT_EQ(m_Main->ctrlMainTree->geometry().bottom() + 1, m_Main->ctrlLeftPane->height());
        m_Walker.Check(*m_Main);
    }

    CheckDialog(frmOptions::kFormType, {[this](QWidget& window) {
        auto& options = static_cast<frmOptions&>(window);
        QTreeWidgetItemIterator it(options.ctrlOptions);
        for (; *it != nullptr; ++it) {
            for (QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) {
                up->setExpanded(true);
            }
            const QRect place = options.ctrlOptions->visualItemRect(*it);
            QTest::mouseClick(options.ctrlOptions->viewport(), Qt::LeftButton, {}, place.center());
            m_Walker.Check(options);
        }
    }});
    CheckDialog(frmAbout::kFormType);
    // Each call and message dialog with the texts the client gives it.
    const QString name = QStringLiteral("Bartholomew Montgomery-Fitzwilliam");
    CheckDialog(AcceptCallForm::kFormType, {[&](QWidget& window) {
        dynamic_cast<AcceptCallForm&>(window).SetCall(1, QStringLiteral("bob"), name,
                                                      QStringLiteral("Line  1\r\nIncomming Internal call"),
                                                      QStringLiteral("About the offer"));
    }});
    CheckDialog(CallUserForm::kFormType,
                {[&](QWidget& window) { dynamic_cast<CallUserForm&>(window).SetCallee(QStringLiteral("bob"), name); }});
    CheckDialog(MissedCallForm::kFormType, {[&](QWidget& window) {
        dynamic_cast<MissedCallForm&>(window).SetMissedCall(QStringLiteral("bob"), name,
                                                            QStringLiteral("I am out of the office until Monday."), 7);
    }});
    CheckDialog(SendMessageForm::kFormType, {[&](QWidget& window) {
        dynamic_cast<SendMessageForm&>(window).SetRecipient(QStringLiteral("bob"), name);
    }});
    CheckDialog(kWaitForAnswerFormType);
    CheckDialog(WrapupForm::kFormType, {[](QWidget& window) {
        dynamic_cast<WrapupForm&>(window).SetWrapup(
            1, QStringLiteral("Conference on Line  1 ended. Please wrapup the conference."));
    }});
    EXPECT_TRUE(m_Problems.isEmpty()) << m_Problems.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
