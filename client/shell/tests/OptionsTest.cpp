// The options dialog: what it reads and writes of the engine, its ring-tone
// preview on a virtual clock, its layout, the region lists, and what its pages
// look like.
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <functional>
#include <memory>

#include "ShellFixture.h"
#include "zarno/ui/CustomButton.h"
#include "testsupport/ScreenshotSupport.h"
#include "orvane/shell/RegionLists.h"
#include "orvane/shell/StartUp.h"
#include "orvane/shell/Twips.h"
#include "orvane/shell/clsCorvex.h"
#include "orvane/shell/frmOptions.h"
#include "testsupport/TempDir.h"

namespace {

using orvane::Px;

// Drives the options dialog against a fake engine and checks what Apply sends, what the controls
// show and how the ring-tone preview runs. The fixture fills the engine, creates the root object
// and installs this player, which logs its calls instead of making sound. A test opens the dialog
// through the stack, works its controls and presses a button, then compares Writes(), the engine
// calls since m_Seen, with an exact list. Time is simulated: Advance calls the timer's handler
// directly. A test that opens the dialog again must first release m_Form and call ResetCalls. Two
// tests check the region tables and layout arithmetic without a dialog.
class RecordingPlayer : public RingTonePlayer {
public:
    // Keeps a reference, not a copy, so the list must outlive the player. Whichever players the
    // factory makes, they append to the fixture's one list, and the order of plays and stops is
    // kept across them.
    explicit RecordingPlayer(QStringList& log) : m_Log(log) {}
    bool HasOutputDevice() const override { return true; }
    void Play(const QString& fileName) override { m_Log.append(QStringLiteral("play ") + fileName); }
    void Stop() override { m_Log.append(QStringLiteral("stop")); }

private:
    QStringList& m_Log;
};

// A wave file under the test's home; the player is handed only files that exist.
QString WaveFile(const char* name)
{
    const QString path = QString::fromStdString((testsupport::TestHome() / name).string());
    QFile file(path);
    // Opening for writing creates the file, and the destructor of QFile closes it. It stays empty,
    // since the tests need it to exist and do not play it.
    file.open(QIODevice::WriteOnly);
    return path;
}

// The writes that the dialog may make, with ApplyChanges.
bool IsWrite(const QString& member)
{
    // The option members are listed by name because the call log also holds method calls such as
    // IOptions.GetRingTone, which are not writes. User data is matched by its prefix instead. A
    // new option that Apply writes must be added here, or Writes() will leave it out without
    // notice.
    static const QSet<QString> options = {
        QStringLiteral("IOptions.ConferencingDeviceIPAddress"), QStringLiteral("IOptions.ConferencingDevice"),
        QStringLiteral("IOptions.RingTone"), QStringLiteral("IOptions.ConnectionSpeed"),
        QStringLiteral("IOptions.ApplyChanges")};
    return options.contains(member) || member.startsWith(QLatin1String("IUserData."));
}

// Ada Lovelace signed in with the software device 1 (its address 10.0.0.7
// kept), ISDN or DSL, ring tone 1 of three, and the dialog stack over a main
// window; the client's root object is the program's.
class OptionsTest : public ShellFixture {
protected:
    // The order matters: the base fixture provides the engine and the stack, the values are in
    // place before the root object is made, and the player is reset after the new factory is
    // registered.
    void SetUp() override
    {
        ShellFixture::SetUp();
        m_Classic = WaveFile("classic.wav");
        m_Chime = WaveFile("chime.wav");
        // These values are the baseline for the expected lists: kAda repeats the user data, and
        // kNoUserWrites the ring tone and connection speed. The three tones have different replay
        // intervals, 4, 3 and 0, for the preview test.
        const QList<std::pair<const char*, QVariant>> values = {
            {"IUserData.FirstName", QStringLiteral("Ada")},
            {"IUserData.LastName", QStringLiteral("Lovelace")},
            {"IUserData.Address", QStringLiteral("1 Main St")},
            {"IUserData.City", QStringLiteral("Springfield")},
            {"IUserData.State", QStringLiteral("IL")},
            {"IUserData.Zip", QStringLiteral("62701")},
            {"IUserData.Country", QStringLiteral("US")},
            {"IUserData.TimeZone", -360},
            {"IUserData.HomePhone", QStringLiteral("555-0101")},
            {"IUserData.BusinessPhone", QStringLiteral("555-0100")},
            {"IUserData.CellPhone", QStringLiteral("555-0102")},
            {"IUserData.EMail1", QStringLiteral("ada@example.org")},
            {"IUserData.BusySignalMessage", QStringLiteral("In a call.")},
            {"IUserData.NoAnswerMessage", QStringLiteral("Away.")},
            {"IOptions.ConferencingDevice", 1},
            {"IOptions.ConferencingDeviceIPAddress", QStringLiteral("10.0.0.7")},
            {"IOptions.ConnectionSpeed", 3},
            {"IOptions.RingTone", 1},
            {"IOptions.RingToneCount", 3},
            {"IConferencingDevice.1.Name", QStringLiteral("NetMeeting")},
            {"IConferencingDevice.1.Manufacturer", QStringLiteral("Microsoft")},
            {"IConferencingDevice.1.Software", true},
            {"IConferencingDevice.1.H323", true},
            {"IConferencingDevice.1.T120", true},
            {"IConferencingDevice.1.G711", true},
            {"IConferencingDevice.1.G723", true},
            {"IConferencingDevice.1.H261", true},
            {"IConferencingDevice.1.H263", true},
            {"IConferencingDevice.2.Name", QStringLiteral("D-Link DVC-1000")},
            {"IConferencingDevice.2.Manufacturer", QStringLiteral("D-Link")},
            {"IConferencingDevice.2.Hardware", true},
            {"IConferencingDevice.2.H323", true},
            {"IConferencingDevice.2.G711", true},
            {"IConferencingDevice.2.H263", true},
            {"IRingToneData.1.ID", 1},
            {"IRingToneData.1.FileName", m_Classic},
            {"IRingToneData.1.Description", QStringLiteral("Classic")},
            {"IRingToneData.1.ReplayInterval", 4},
            {"IRingToneData.2.ID", 2},
            {"IRingToneData.2.FileName", m_Chime},
            {"IRingToneData.2.Description", QStringLiteral("Chime")},
            {"IRingToneData.2.ReplayInterval", 3},
            {"IRingToneData.3.ID", 3},
            {"IRingToneData.3.FileName", m_Chime},
            {"IRingToneData.3.Description", QStringLiteral("Bell")},
            {"IRingToneData.3.ReplayInterval", 0},
        };
        for (const auto& [member, value] : values) {
            m_Fake.SetValue(QLatin1String(member), value);
        }
        MainModule::g_Corvex = new clsCorvex(m_Engine);
        ASSERT_TRUE(MainModule::g_Corvex->m_Corvex);
        // The factory captures this fixture, so TearDown has to remove it before the fixture is
        // gone.
        RegisteredStartUpServices().RingTones = [this] { return std::make_unique<RecordingPlayer>(m_Played); };
        // Drops any player made before the factory was registered, so the dialog gets a recording
        // one.
        MainModule::ResetRingTonePlayer();
    }

    // Takes things down from the user to the used: the dialog, the stack, the player and its
    // factory, then the root object, and last the engine in the base fixture. The dialog and the
    // player must go while the objects and the log they refer to still exist.
    void TearDown() override
    {
        m_Form.reset();
        MainModule::g_ModalForms.reset();
        MainModule::ResetRingTonePlayer();
        RegisteredStartUpServices().RingTones = nullptr;
        MainModule::g_Corvex->Detach();
        delete MainModule::g_Corvex;
        MainModule::g_Corvex = nullptr;
        ShellFixture::TearDown();
    }

    // The dialog as the Options command opens it: made and shown by the stack.
    frmOptions& Open()
    {
        // Creating the dialog does not show it; ActivateForm pushes the instance last created for
        // that type. Assigning m_Form lets go of the dialog from an earlier Open, so a reference
        // returned earlier must not be used afterwards.
        m_Form = Stack().CreateModalForm(frmOptions::kFormType);
        auto* dialog = qobject_cast<frmOptions*>(m_Form.get());
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_NE(dialog, nullptr);
        Stack().ActivateForm(frmOptions::kFormType);
        return *dialog;
    }

    // From now on Writes() starts afresh.
    void ResetCalls() { m_Seen = m_Fake.Calls().size(); }

    // The writes and ApplyChanges the engine has seen, as "member=value".
    QStringList Writes() const
    {
        QStringList writes;
        const auto calls = m_Fake.Calls();
        // Starts at the mark left by ResetCalls, so calls of earlier cases do not appear.
        for (std::size_t i = m_Seen; i < calls.size(); ++i) {
            const auto& call = calls[i];
            if (IsWrite(call.member)) {
                // value(0) gives an empty variant when the call had no argument. ApplyChanges is
                // therefore listed as "IOptions.ApplyChanges=" with nothing after the sign, while
                // a time zone of -360 is listed as text.
                writes.append(call.member + QLatin1Char('=') + call.arguments.value(0).toString());
            }
        }
        return writes;
    }

    // Clicks the node in the tree as a user would, so the page changes through the dialog's own
    // handling. A failed ASSERT leaves this helper but not the test that called it.
    static void ClickNode(frmOptions& dialog, const QString& text)
    {
        // The recursive flag is needed to find nodes below the top level. Exactly one match is
        // required, so node captions must stay unique in the tree.
        const auto found = dialog.ctrlOptions->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        // Opened as a user would, to reach a node under a closed one.
        for (QTreeWidgetItem* up = found.first()->parent(); up != nullptr; up = up->parent()) {
            up->setExpanded(true);
        }
        // The rectangle is in viewport coordinates, hence the click on the viewport and not on the
        // tree. It is empty for an item that is not laid out, such as one under a closed node.
        const QRect place = dialog.ctrlOptions->visualItemRect(found.first());
        ASSERT_FALSE(place.isEmpty());
        QTest::mouseClick(dialog.ctrlOptions->viewport(), Qt::LeftButton, {}, place.center());
    }

    // A real mouse click rather than a direct call, so a disabled button ignores it. The preview
    // tests rely on this when they press Play with nothing to play.
    static void Press(CustomButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Runs the preview timer as if `ms` milliseconds passed: one tick per
    // whole interval, as long as the timer stays on.
    void Advance(frmOptions& dialog, int ms)
    {
        // Time short of a whole interval is carried over to the next call. With an interval of
        // 4000, advancing 3999 gives no tick, 1 more gives one, and 12000 after that gives three.
        m_Elapsed += ms;
        // The timer is looked at again before each tick, because a tick may stop it or change its
        // interval. The test for an interval above zero keeps the loop from running forever, since
        // subtracting zero would not bring it to an end.
        while (dialog.ctrlTimer->isActive() && dialog.ctrlTimer->interval() > 0 &&
               m_Elapsed >= dialog.ctrlTimer->interval()) {
            m_Elapsed -= dialog.ctrlTimer->interval();
            dialog.TimerTick();
        }
    }

    QString m_Classic;
    QString m_Chime;
    QStringList m_Played;
    // Simulated milliseconds that have not yet been used up by a tick.
    int m_Elapsed = 0;
    // Index into the engine's call log from which Writes() reads.
    std::size_t m_Seen = 0;
    // Keeps the dialog object alive after the stack has closed it, so a test can still ask whether
    // it was unloaded.
    clsModalFormContainer::FormPointer m_Form;
};

// What Apply sends when nothing was edited, in order. Tests cut this list with mid(): user data
// goes between the second and third entries, device writes go in front, and mid(1) is the list
// without the ring tone.
const QStringList kNoUserWrites = {QStringLiteral("IOptions.RingTone=1"), QStringLiteral("IOptions.ConnectionSpeed=3"),
                                   QStringLiteral("IOptions.ApplyChanges=")};

// Builds the expected user-data writes. Values are matched to names by position, so the list may
// hold at most fourteen entries and must follow the order below.
QStringList UserWrites(const QStringList& values)
{
    // This order is part of what is tested. The tests also use its positions as bare numbers: 0 is
    // the first name, 4 the state, 5 the zip code, 6 the country, 7 the time zone, 12 the busy
    // message and 13 the no-answer message.
    static const char* const names[] = {"FirstName", "LastName", "Address", "City", "State",
                                        "Zip", "Country", "TimeZone", "HomePhone", "BusinessPhone",
                                        "CellPhone", "EMail1", "BusySignalMessage", "NoAnswerMessage"};
    QStringList writes;
    for (int i = 0; i < values.size(); ++i) {
        writes.append(QStringLiteral("IUserData.") + QLatin1String(names[i]) + QLatin1Char('=') + values[i]);
    }
    return writes;
}

// The same values as SetUp gives the engine, in the order of UserWrites and with the time zone as
// text. A change in one place needs the same change in the other.
const QStringList kAda = {QStringLiteral("Ada"), QStringLiteral("Lovelace"), QStringLiteral("1 Main St"),
                          QStringLiteral("Springfield"), QStringLiteral("IL"), QStringLiteral("62701"),
                          QStringLiteral("US"), QStringLiteral("-360"), QStringLiteral("555-0101"),
                          QStringLiteral("555-0100"), QStringLiteral("555-0102"), QStringLiteral("ada@example.org"),
                          QStringLiteral("In a call."), QStringLiteral("Away.")};

// Takes the list by value and returns the changed copy, so kAda stays as it is and calls can be
// nested to replace several fields. The index must already exist in the list.
QStringList With(QStringList values, int index, const QString& value)
{
    values[index] = value;
    return values;
}

// Each case makes its edits, presses Apply and compares the complete list of writes, including
// their order. One edited personal field causes all fourteen to be written; without such an edit
// none is, even if the pages were visited.
TEST_F(OptionsTest, ApplyWritesWhatTheScriptedEditsCall)
{
    // storedDevice is the device the engine has before the dialog opens, so a case can start from
    // the software device 1 or the hardware device 2.
    struct Case {
        const char* name;
        int storedDevice;
        std::function<void(OptionsTest&, frmOptions&)> edit;
        QStringList writes;
    } const cases[] = {
        {"no edits", 1, [](OptionsTest&, frmOptions&) {}, kNoUserWrites},
        {"page 4 visited, nothing typed", 1,
         [](OptionsTest&, frmOptions& d) {
             ClickNode(d, QStringLiteral("Edit Personal Data"));
             ClickNode(d, QStringLiteral("Answer Messages"));
         },
         kNoUserWrites},
        {"one field edited writes all fourteen in order", 1,
         [](OptionsTest&, frmOptions& d) {
             ClickNode(d, QStringLiteral("Edit Personal Data"));
             QTest::keyClicks(d.ctrlFirstName, QStringLiteral("!"));
         },
         kNoUserWrites.mid(0, 2) + UserWrites(With(kAda, 0, QStringLiteral("Ada!"))) + kNoUserWrites.mid(2)},
        {"user writes the engine refuses leave Apply going", 1,
         [this](OptionsTest&, frmOptions& d) {
             // Makes the engine refuse the user data. The attempts are still in the call log, so
             // the expected list equals that of the case before: Apply must try all fourteen and
             // go on to ApplyChanges.
             m_Fake.SetValue(QStringLiteral("IUserData.ReadOnly"), true);
             ClickNode(d, QStringLiteral("Edit Personal Data"));
             QTest::keyClicks(d.ctrlFirstName, QStringLiteral("!"));
         },
         kNoUserWrites.mid(0, 2) + UserWrites(With(kAda, 0, QStringLiteral("Ada!"))) + kNoUserWrites.mid(2)},
        {"an answer message edited after the link to page 4", 1,
         [](OptionsTest&, frmOptions& d) {
             // The first link leads to the same page as the Edit Personal Data node.
             QTest::mouseClick(d.lblLinks[0], Qt::LeftButton);
             ClickNode(d, QStringLiteral("Answer Messages"));
             d.ctrlBusySignalMsg->setPlainText(QStringLiteral("Busy."));
         },
         kNoUserWrites.mid(0, 2) + UserWrites(With(kAda, 12, QStringLiteral("Busy."))) +
             QStringList{QStringLiteral("IOptions.ApplyChanges=")}},
        {"the placeholders write empty texts and -480", 1,
         [](OptionsTest&, frmOptions& d) {
             ClickNode(d, QStringLiteral("Edit Personal Data"));
             // Item 0 of each region list is the placeholder. Chosen by hand, it replaces the
             // stored state and country with empty texts and the stored time zone of -360 with
             // -480.
             d.ctrlState->setCurrentIndex(0);
             d.ctrlCountry->setCurrentIndex(0);
             d.ctrlTimeZone->setCurrentIndex(0);
         },
         kNoUserWrites.mid(0, 2) +
             UserWrites(With(With(With(kAda, 4, QString()), 6, QString()), 7, QStringLiteral("-480"))) +
             QStringList{QStringLiteral("IOptions.ApplyChanges=")}},
        {"another device writes its address, then the device", 1,
         [](OptionsTest&, frmOptions& d) {
             // Position 1 is device 2, a hardware device, so its address is written too, and ahead
             // of the device number.
             d.ctrlConfDevices->setCurrentIndex(1);
             d.ctrlDeviceIPAddress->setText(QStringLiteral("10.0.0.9"));
         },
         QStringList{QStringLiteral("IOptions.ConferencingDeviceIPAddress=10.0.0.9"),
                     QStringLiteral("IOptions.ConferencingDevice=2")} +
             kNoUserWrites},
        {"an edited address of the kept hardware device is stored", 2,
         [](OptionsTest&, frmOptions& d) { d.ctrlDeviceIPAddress->setText(QStringLiteral("10.0.0.9")); },
         QStringList{QStringLiteral("IOptions.ConferencingDeviceIPAddress=10.0.0.9")} + kNoUserWrites},
        {"the kept hardware device's address untouched is not written", 2, [](OptionsTest&, frmOptions&) {},
         kNoUserWrites},
        {"back to the software device writes no address", 2,
         [](OptionsTest&, frmOptions& d) { d.ctrlConfDevices->setCurrentIndex(0); },
         QStringList{QStringLiteral("IOptions.ConferencingDevice=1")} + kNoUserWrites},
        {"another tone and speed", 1,
         [](OptionsTest&, frmOptions& d) {
             // Position 0 is "Ringing Disabled" and is stored as 0. In the speed list position 3
             // is stored as 4, so the value written there is not the position.
             d.ctrlRingTones->setCurrentIndex(0);
             d.ctrlConnectionSpeed->setCurrentIndex(3);
         },
         {QStringLiteral("IOptions.RingTone=0"), QStringLiteral("IOptions.ConnectionSpeed=4"),
          QStringLiteral("IOptions.ApplyChanges=")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before Open, because the dialog reads the stored device when it opens.
        m_Fake.SetValue(QStringLiteral("IOptions.ConferencingDevice"), c.storedDevice);
        frmOptions& dialog = Open();
        c.edit(*this, dialog);
        Press(dialog.ctrlApplyChangesButton);
        EXPECT_EQ(Writes(), c.writes);
        EXPECT_FALSE(dialog.IsLoaded()) << "Apply closes the dialog through the stack";
        EXPECT_EQ(Stack().Count(), 0);
        // The reference is let go before the pending deletions are carried out below, so this
        // case's dialog does not live on into the next one.
        m_Form.reset();
        // Carries out deletions queued with deleteLater now; they would otherwise wait for an
        // event loop that this test does not return to between cases.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The next case starts from the engine as the fixture made it.
        m_Fake.SetValue(QStringLiteral("IOptions.ConferencingDeviceIPAddress"), QStringLiteral("10.0.0.7"));
        // The fake engine keeps what Apply wrote, so the fields changed by the cases are put back
        // by hand. A new case that edits another field needs a line for it here, or later cases
        // start from its value.
        m_Fake.SetValue(QStringLiteral("IUserData.FirstName"), QStringLiteral("Ada"));
        m_Fake.SetValue(QStringLiteral("IUserData.ReadOnly"), false);
        m_Fake.SetValue(QStringLiteral("IUserData.BusySignalMessage"), QStringLiteral("In a call."));
        m_Fake.SetValue(QStringLiteral("IUserData.State"), QStringLiteral("IL"));
        m_Fake.SetValue(QStringLiteral("IUserData.Country"), QStringLiteral("US"));
        m_Fake.SetValue(QStringLiteral("IUserData.TimeZone"), -360);
        m_Fake.SetValue(QStringLiteral("IOptions.RingTone"), 1);
        m_Fake.SetValue(QStringLiteral("IOptions.ConnectionSpeed"), 3);
        // Marks the log after the restore, so the next case compares nothing but its own writes.
        ResetCalls();
    }
}

// Makes an edit on the personal page and one to the speed, both of which Apply would have sent,
// and leaves a preview running, so Cancel has something to discard and something to stop.
TEST_F(OptionsTest, CancelWritesNothingAndStopsThePreview)
{
    frmOptions& dialog = Open();
    EXPECT_EQ(BusyWrites(), QVariantList{true}) << "the dialog cannot be interrupted";
    EXPECT_FALSE(Stack().CanDisplayModalForm());
    ClickNode(dialog, QStringLiteral("Edit Personal Data"));
    QTest::keyClicks(dialog.ctrlCity, QStringLiteral("x"));
    dialog.ctrlConnectionSpeed->setCurrentIndex(1);
    Press(dialog.ctrlPlay);
    ASSERT_TRUE(dialog.ctrlTimer->isActive());

    Press(dialog.ctrlCancelButton);

    EXPECT_TRUE(Writes().isEmpty()) << Writes().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(dialog.ctrlTimer->isActive());
    // The stop entry shows that Cancel silences the player as well as turning off the timer.
    EXPECT_EQ(m_Played, (QStringList{QStringLiteral("play ") + m_Classic, QStringLiteral("stop")}));
    EXPECT_FALSE(dialog.IsLoaded());
    EXPECT_TRUE(m_Main->isEnabled());
    // The second write, false, comes from closing the last dialog on the stack.
    EXPECT_EQ(BusyWrites(), (QVariantList{true, false}));
}

// Checks the opening state, then the two ways to change the page: a link on the first page, which
// leaves the tree's selection alone, and a click in the tree.
TEST_F(OptionsTest, TheDialogOpensOnItsFirstPageWithTheTreeAndLinks)
{
    frmOptions& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Orvane Options"));
    QStringList nodes;
    // The iterator visits a parent before its children and includes nodes that are not expanded,
    // so the list gives the whole tree in display order.
    for (QTreeWidgetItemIterator it(dialog.ctrlOptions); *it != nullptr; ++it) {
        QString indent;
        // Adds two spaces for each ancestor, so "    Answer Messages 6" is a node at the third
        // level with tag 6. The tag is the number of the category that the node opens.
        for (QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) {
            indent += QStringLiteral("  ");
        }
        nodes.append(indent + (*it)->text(0) + QLatin1Char(' ') + (*it)->data(0, frmOptions::kTagRole).toString());
    }
    EXPECT_EQ(nodes, (QStringList{QStringLiteral("All Options 1"), QStringLiteral("  Edit Personal Data 5"),
                                  QStringLiteral("    Answer Messages 6"), QStringLiteral("  Conferencing Device 2"),
                                  QStringLiteral("  Refresh 3"), QStringLiteral("  Ring Tone 4")}));
    EXPECT_EQ(dialog.ctrlOptions->currentItem()->text(0), QStringLiteral("All Options"));
    EXPECT_EQ(dialog.m_CurrentCategory, 1);
    EXPECT_TRUE(dialog.ctrlPanel[0]->isVisible());
    // The page stands beside the tree, the buttons under both, and the page's
    // text fits its width.
    const QRect page = dialog.ctrlPanel[0]->geometry();
    EXPECT_EQ(page.left(), dialog.ctrlOptions->width() + 3);
    // QRect::right() is the last column inside the rectangle, so this says that the page reaches
    // the dialog's right edge.
    EXPECT_EQ(page.right(), dialog.width() - 1);
    EXPECT_EQ(dialog.ctrlApplyChangesButton->y(), dialog.ctrlOptions->height() + 15);
    EXPECT_EQ(dialog.ctrlCancelButton->y(), dialog.ctrlApplyChangesButton->y());
    // The text is as wide as the page less 120 and 200 twips. The subtraction is done in twips and
    // then converted, so that the rounding matches that of the dialog.
    EXPECT_EQ(dialog.lblIntro[0]->width(), Px(orvane::PixelsToTwips(page.width()) - 120 - 200));

    // Each link opens its category and leaves the tree's selection alone.
    const int opened[] = {5, 2, 3, 4};
    for (std::size_t i = 0; i < dialog.lblLinks.size(); ++i) {
        // Goes back to the first page before each click, because the links are on that page.
        // Categories count from 1 and panels from 0, hence the minus one below.
        dialog.SwitchCategory(1);
        QTest::mouseClick(dialog.lblLinks[i], Qt::LeftButton);
        EXPECT_EQ(dialog.m_CurrentCategory, opened[i]);
        EXPECT_TRUE(dialog.ctrlPanel[static_cast<std::size_t>(opened[i] - 1)]->isVisible());
        EXPECT_FALSE(dialog.ctrlPanel[0]->isVisible());
        EXPECT_EQ(dialog.ctrlOptions->currentItem()->text(0), QStringLiteral("All Options"));
    }
    ClickNode(dialog, QStringLiteral("Answer Messages"));
    EXPECT_EQ(dialog.m_CurrentCategory, 6);
    // Headings are indexed by category less one. The heading of the ring-tone page, "Ringing
    // Tone", differs from its node in the tree, "Ring Tone".
    EXPECT_EQ(dialog.lblHeading[5]->text(), QStringLiteral("Answer Messages"));
    EXPECT_EQ(dialog.lblHeading[3]->text(), QStringLiteral("Ringing Tone"));
    Press(dialog.ctrlCancelButton);
}

// Checks the switch between a software and a hardware device first, then how the capability flags
// become text.
TEST_F(OptionsTest, DeviceDetailsNameTheTrueFlagsAndPlaceTheSpeedRow)
{
    frmOptions& dialog = Open();
    // Device 1 (software) is stored: no address row, the speed row moved up.
    EXPECT_EQ(dialog.ctrlConfDevices->currentText(), QStringLiteral("NetMeeting"));
    EXPECT_EQ(dialog.lblDeviceType->text(), QStringLiteral("Software"));
    EXPECT_TRUE(dialog.ctrlDeviceIPAddress->isHidden());
    EXPECT_TRUE(dialog.lblIPAddress->isHidden());
    // Without the address row the speed label and its list stand 360 twips higher than they do for
    // a hardware device: 3600 against 3960, and 3480 against 3840.
    EXPECT_EQ(dialog.lblConnectionSpeed->y(), Px(3600));
    EXPECT_EQ(dialog.ctrlConnectionSpeed->y(), Px(3480));
    EXPECT_EQ(dialog.ctrlConnectionSpeed->currentText(), QStringLiteral("ISDN or DSL"));

    dialog.ctrlConfDevices->setCurrentIndex(1);
    EXPECT_EQ(dialog.lblManufacturer->text(), QStringLiteral("D-Link"));
    EXPECT_EQ(dialog.lblDeviceType->text(), QStringLiteral("Hardware"));
    EXPECT_FALSE(dialog.ctrlDeviceIPAddress->isHidden());
    EXPECT_FALSE(dialog.lblIPAddress->isHidden());
    EXPECT_EQ(dialog.ctrlDeviceIPAddress->text(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(dialog.lblConnectionSpeed->y(), Px(3960));
    EXPECT_EQ(dialog.ctrlConnectionSpeed->y(), Px(3840));

    // The flags that are true for a case, and the three texts they should give. The texts follow a
    // fixed order with commas between the names, and a group without a true flag reads "None".
    struct Case {
        QStringList flags;
        const char* standards;
        const char* audio;
        const char* video;
    } const cases[] = {
        {{QStringLiteral("SIP"), QStringLiteral("T120"), QStringLiteral("G723"), QStringLiteral("H261")},
         "SIP, T.120", "G.723", "H.261"},
        {{}, "None", "None", "None"},
        {{QStringLiteral("H323"), QStringLiteral("SIP"), QStringLiteral("T120"), QStringLiteral("G711"),
          QStringLiteral("G723"), QStringLiteral("H261"), QStringLiteral("H263")},
         "H.323, SIP, T.120", "G.711, G.723", "H.261, H.263"},
    };
    const auto options = MainModule::RootObject().Object<corvexapi::IOptions>(&corvexapi::ICorvex::Options);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.standards);
        // Writes all seven flags, the false ones too, so nothing set by the case before remains.
        for (const char* flag : {"H323", "SIP", "T120", "G711", "G723", "H261", "H263"}) {
            m_Fake.SetValue(QStringLiteral("IConferencingDevice.1.") + QLatin1String(flag),
                           c.flags.contains(QLatin1String(flag)));
        }
        const auto device =
            options.Object<corvexapi::IConferencingDevice>(&corvexapi::IOptions::GetConferencingDevice, 1);
        // Called directly with the device, so the labels are filled again without a change in the
        // device list.
        dialog.ShowDeviceDetails(device, QString());
        EXPECT_EQ(dialog.lblStandards->text(), QLatin1String(c.standards));
        EXPECT_EQ(dialog.lblAudioCodecs->text(), QLatin1String(c.audio));
        EXPECT_EQ(dialog.lblVideoCodecs->text(), QLatin1String(c.video));
    }
    Press(dialog.ctrlCancelButton);
}

// Follows one log of plays and stops through several tones, so the sizes below are running totals
// and a new step in the middle shifts the ones after it.
TEST_F(OptionsTest, ThePreviewReplaysEveryIntervalUntilStopOrAnotherTone)
{
    frmOptions& dialog = Open();
    ASSERT_EQ(dialog.ctrlRingTones->currentText(), QStringLiteral("Classic"));
    EXPECT_TRUE(dialog.ctrlPlay->Enabled());
    EXPECT_FALSE(dialog.ctrlStop->Enabled());
    const QString classic = QStringLiteral("play ") + m_Classic;

    Press(dialog.ctrlPlay);
    EXPECT_FALSE(dialog.ctrlPlay->Enabled());
    EXPECT_TRUE(dialog.ctrlStop->Enabled());
    // The engine gives the replay interval in seconds: 4 becomes 4000 milliseconds.
    EXPECT_EQ(dialog.ctrlTimer->interval(), 4000);
    Advance(dialog, 3999);
    EXPECT_EQ(m_Played, QStringList{classic});
    Advance(dialog, 1);
    Advance(dialog, 12000);
    // Five plays: one at the press, none for the first 3999 milliseconds, one when 4000 is
    // reached, and three more in the next 12000.
    EXPECT_EQ(m_Played, (QStringList{classic, classic, classic, classic, classic}));

    // Another tone stops the running preview; Play starts the new one.
    dialog.ctrlRingTones->setCurrentIndex(2);
    // The sixth entry is the stop; choosing another tone does not start it.
    EXPECT_EQ(m_Played.size(), 6);
    EXPECT_EQ(m_Played.last(), QStringLiteral("stop"));
    EXPECT_FALSE(dialog.ctrlTimer->isActive());
    EXPECT_TRUE(dialog.ctrlPlay->Enabled());
    Press(dialog.ctrlPlay);
    EXPECT_EQ(dialog.ctrlTimer->interval(), 3000);
    Advance(dialog, 3000);
    Press(dialog.ctrlStop);
    // Skips the six entries already checked. Chime plays at the press and again after its 3000
    // milliseconds, then Stop ends it, which makes nine in total.
    EXPECT_EQ(m_Played.mid(6), (QStringList{QStringLiteral("play ") + m_Chime, QStringLiteral("play ") + m_Chime,
                                           QStringLiteral("stop")}));
    EXPECT_FALSE(dialog.ctrlTimer->isActive());
    // A minute passes with the timer off and adds nothing to the log.
    Advance(dialog, 60000);
    EXPECT_EQ(m_Played.size(), 9);

    // A tone without a replay interval plays once.
    dialog.ctrlRingTones->setCurrentIndex(3);
    // Bell has an interval of 0, so the press adds the tenth entry and the timer stays off.
    Press(dialog.ctrlPlay);
    EXPECT_FALSE(dialog.ctrlTimer->isActive());
    EXPECT_EQ(m_Played.size(), 10);

    // Ringing disabled has nothing to play.
    dialog.ctrlRingTones->setCurrentIndex(0);
    EXPECT_FALSE(dialog.ctrlPlay->Enabled());
    EXPECT_FALSE(dialog.ctrlStop->Enabled());
    Press(dialog.ctrlPlay);
    // Although its timer was off, Bell still counted as being previewed, so the change of tone
    // logged a stop. The click on the disabled Play button added nothing.
    EXPECT_EQ(m_Played.size(), 11) << "only the stop of the change of tone";
    Press(dialog.ctrlCancelButton);
}

// Uses a gap in the tones to tell ids from positions: with tone 2 gone, Bell is at position 2 of
// the list but keeps the id 3.
TEST_F(OptionsTest, ApplyStoresTheIdOfTheChosenToneEvenWhereIdsAndPositionsPart)
{
    // Tone 2 is not delivered: Bell (id 3) stands at position 3, and the
    // stored tone 2 has no item.
    m_Fake.SetValue(QStringLiteral("IRingToneData.2.ID"), QVariant());
    m_Fake.SetValue(QStringLiteral("IOptions.RingTone"), 2);
    frmOptions& dialog = Open();
    QStringList tones;
    for (int i = 0; i < dialog.ctrlRingTones->count(); ++i) {
        tones.append(dialog.ctrlRingTones->itemText(i));
    }
    EXPECT_EQ(tones, (QStringList{QStringLiteral("Ringing Disabled"), QStringLiteral("Classic"), QStringLiteral("Bell")}));
    EXPECT_EQ(dialog.ctrlRingTones->currentIndex(), -1) << "a stored tone without an item is left as stored";
    Press(dialog.ctrlApplyChangesButton);
    // No ring tone is written, because nothing is selected; the speed and ApplyChanges follow as
    // usual. The stored tone 2 is thus not replaced by a choice the user did not make.
    EXPECT_EQ(Writes(), kNoUserWrites.mid(1));

    m_Form.reset();
    ResetCalls();
    frmOptions& again = Open();
    again.ctrlRingTones->setCurrentIndex(2);
    Press(again.ctrlApplyChangesButton);
    // The tone is the first write when the device was not changed. Position 2 is stored as the id
    // 3.
    EXPECT_EQ(Writes().first(), QStringLiteral("IOptions.RingTone=3"));
}

// Each case spoils the engine's answers before the dialog opens, then checks the lists, the writes
// and that Apply still works. A stored value without an item in its list is not written: without
// tones the ring-tone write is missing, and with an unknown speed the speed write is.
TEST_F(OptionsTest, BadValuesFromTheEngineLeaveAWorkingDialog)
{
    struct Case {
        const char* name;
        std::function<void(testengine::FakeEngine&)> prepare;
        QStringList tones;
        QStringList devices;
        QStringList writes;
    } const cases[] = {
        {"no ring tones", [](testengine::FakeEngine& f) { f.SetValue(QStringLiteral("IOptions.RingToneCount"), 0); },
         {QStringLiteral("Ringing Disabled")}, {QStringLiteral("NetMeeting"), QStringLiteral("D-Link DVC-1000")},
         kNoUserWrites.mid(1)},
        {"a negative count", [](testengine::FakeEngine& f) { f.SetValue(QStringLiteral("IOptions.RingToneCount"), -1); },
         {QStringLiteral("Ringing Disabled")}, {QStringLiteral("NetMeeting"), QStringLiteral("D-Link DVC-1000")},
         kNoUserWrites.mid(1)},
        {"a count far past the tones delivered",
         [](testengine::FakeEngine& f) { f.SetValue(QStringLiteral("IOptions.RingToneCount"), 2000000000); },
         {QStringLiteral("Ringing Disabled"), QStringLiteral("Classic"), QStringLiteral("Chime"), QStringLiteral("Bell")},
         {QStringLiteral("NetMeeting"), QStringLiteral("D-Link DVC-1000")}, kNoUserWrites},
        {"devices that cannot be read, a speed without an item",
         [](testengine::FakeEngine& f) {
             // With the device call failing the list stays empty, and Apply then writes neither a
             // device nor an address.
             f.Fail(QStringLiteral("IOptions.GetConferencingDevice"), testengine::FakeFailure::NamedError);
             f.SetValue(QStringLiteral("IOptions.ConnectionSpeed"), 1);
         },
         {QStringLiteral("Ringing Disabled"), QStringLiteral("Classic"), QStringLiteral("Chime"), QStringLiteral("Bell")},
         {}, {QStringLiteral("IOptions.RingTone=1"), QStringLiteral("IOptions.ApplyChanges=")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(m_Fake);
        frmOptions& dialog = Open();
        QStringList tones;
        for (int i = 0; i < dialog.ctrlRingTones->count(); ++i) {
            tones.append(dialog.ctrlRingTones->itemText(i));
        }
        QStringList devices;
        for (int i = 0; i < dialog.ctrlConfDevices->count(); ++i) {
            devices.append(dialog.ctrlConfDevices->itemText(i));
        }
        EXPECT_EQ(tones, c.tones);
        EXPECT_EQ(devices, c.devices);
        const auto calls = m_Fake.Calls();
        // Three tones are delivered, and at most 16 further requests are allowed, 19 in all.
        // Without such a limit a count of 2000000000 would keep the dialog asking for tones one
        // after another. Counting starts at m_Seen, so earlier cases do not add to it.
        EXPECT_LE(std::count_if(calls.begin() + static_cast<std::ptrdiff_t>(m_Seen), calls.end(),
                                [](const auto& call) { return call.member == QLatin1String("IOptions.GetRingTone"); }),
                  3 + 16)
            << "a count far past the tones is cut short";
        Press(dialog.ctrlApplyChangesButton);
        EXPECT_EQ(Writes(), c.writes);
        m_Form.reset();
        ResetCalls();
        m_Fake.SetValue(QStringLiteral("IOptions.RingToneCount"), 3);
        m_Fake.SetValue(QStringLiteral("IOptions.ConnectionSpeed"), 3);
        // Lifts the failure again; together with the two values above this undoes whatever a case
        // prepared.
        m_Fake.Fail(QStringLiteral("IOptions.GetConferencingDevice"), testengine::FakeFailure::None);
    }
}

TEST_F(OptionsTest, AToneWithoutAFileAndLongTextsAreCarriedUnchanged)
{
    // An invalid variant stands for a file name that the engine does not deliver. The tone stays
    // in the list and can be stored, but there is nothing to play.
    m_Fake.SetValue(QStringLiteral("IRingToneData.2.FileName"), QVariant());
    const QString longText(10000, QLatin1Char('w'));
    m_Fake.SetValue(QStringLiteral("IRingToneData.3.Description"), longText);
    m_Fake.SetValue(QStringLiteral("IUserData.FirstName"), longText);
    m_Fake.SetValue(QStringLiteral("IUserData.NoAnswerMessage"), longText);
    frmOptions& dialog = Open();
    EXPECT_EQ(dialog.ctrlRingTones->itemText(3), longText);
    dialog.ctrlRingTones->setCurrentIndex(2);
    EXPECT_FALSE(dialog.ctrlPlay->Enabled()) << "nothing to preview";
    Press(dialog.ctrlPlay);
    EXPECT_TRUE(m_Played.isEmpty());

    ClickNode(dialog, QStringLiteral("Edit Personal Data"));
    // One typed character is enough to have the whole personal page written, which sends the long
    // texts back to the engine. The zip code 62701 becomes 627019.
    QTest::keyClicks(dialog.ctrlZip, QStringLiteral("9"));
    Press(dialog.ctrlApplyChangesButton);
    QStringList expected = kAda;
    expected[0] = longText;
    expected[5] = QStringLiteral("627019");
    expected[13] = longText;
    // The tone is now 2, mid(1, 1) is the unchanged speed, and ApplyChanges comes last as before.
    EXPECT_EQ(Writes(), QStringList{QStringLiteral("IOptions.RingTone=2")} + kNoUserWrites.mid(1, 1) +
                            UserWrites(expected) + kNoUserWrites.mid(2));
}

// The cases include near misses: "il" in lower case and the caption "Illinois" are not keys and
// select nothing, and -481 is one minute away from a zone in the list. A time zone of 0 is a real
// entry and must not be taken for a missing value.
TEST_F(OptionsTest, StoredRegionValuesSelectTheirItemsOrThePlaceholderAndSurviveAnEditOfCity)
{
    // A value the lists do not hold shows the placeholder; an edit of another
    // personal field writes it back as it was stored, never empty or -480.
    struct Case {
        QVariant timeZone;
        const char* state;
        const char* country;
        const char* timeZoneCaption;
        const char* stateCaption;
        const char* countryCaption;
        // The text expected when the time zone is written back, equal to the stored number whether
        // or not the list has an item for it.
        const char* storedTimeZone;
    } const cases[] = {
        {0, "IL", "US", "(GMT) Casablanca, Dublin, Edinburgh, Lisbon, London, Monrovia", "Illinois", "United States", "0"},
        {330, "il", "us", "(GMT + 05:30) Calcutta, Mumbai, New Delhi", "-- Select State --", "-- Select Country --", "330"},
        {-540, "Illinois", "Atlantis", "(GTM - 09:00) Alaska", "-- Select State --", "-- Select Country --", "-540"},
        {15, "", "", "-- Select Time Zone --", "-- Select State --", "-- Select Country --", "15"},
        {-481, "Bavaria", "DE", "-- Select Time Zone --", "-- Select State --", "Germany", "-481"},
        {-480, "DC", "US", "(GMT - 08:00) Pacific Time (US &amp; Canada); Tijuana", "D.C.", "United States", "-480"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeZoneCaption);
        m_Fake.SetValue(QStringLiteral("IUserData.TimeZone"), c.timeZone);
        m_Fake.SetValue(QStringLiteral("IUserData.State"), QLatin1String(c.state));
        m_Fake.SetValue(QStringLiteral("IUserData.Country"), QLatin1String(c.country));
        // Put back because Apply in the case before stored "Springfields".
        m_Fake.SetValue(QStringLiteral("IUserData.City"), QStringLiteral("Springfield"));
        frmOptions& dialog = Open();
        EXPECT_EQ(dialog.ctrlTimeZone->currentText(), QLatin1String(c.timeZoneCaption));
        EXPECT_EQ(dialog.ctrlState->currentText(), QLatin1String(c.stateCaption));
        EXPECT_EQ(dialog.ctrlCountry->currentText(), QLatin1String(c.countryCaption));
        // Filling the controls, placeholders included, must not count as an edit by the user;
        // otherwise Apply would write the personal data of a user who changed nothing.
        EXPECT_FALSE(dialog.m_UserDataChanged);
        ClickNode(dialog, QStringLiteral("Edit Personal Data"));
        QTest::keyClicks(dialog.ctrlCity, QStringLiteral("s"));
        Press(dialog.ctrlApplyChangesButton);
        const QStringList writes = Writes();
        EXPECT_TRUE(writes.contains(QStringLiteral("IUserData.City=Springfields"))) << writes.join(QLatin1Char(' ')).toStdString();
        // A placeholder that merely stands for an unknown value writes the stored value back,
        // unlike one chosen by hand, which writes -480 for the time zone.
        EXPECT_TRUE(writes.contains(QStringLiteral("IUserData.TimeZone=") + QLatin1String(c.storedTimeZone)));
        EXPECT_TRUE(writes.contains(QStringLiteral("IUserData.State=") + QLatin1String(c.state)));
        EXPECT_TRUE(writes.contains(QStringLiteral("IUserData.Country=") + QLatin1String(c.country)));
        m_Form.reset();
        ResetCalls();
    }
}

// Checks size, placeholder and unique keys of the three tables, then single entries by position,
// which notice an item inserted or moved.
TEST(RegionListsTest, TablesHoldTheirItemsOnceEach)
{
    struct Case {
        const char* name;
        std::span<const RegionLists::Item> items;
        // The number of items including the placeholder at position 0.
        std::size_t count;
        const char* placeholder;
    } const cases[] = {
        {"states", RegionLists::States(), 52, "-- Select State --"},
        {"countries", RegionLists::Countries(), 238, "-- Select Country --"},
        {"time zones", RegionLists::TimeZones(), 34, "-- Select Time Zone --"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.items.size(), c.count);
        EXPECT_STREQ(c.items[0].Key, "-");
        EXPECT_STREQ(c.items[0].Caption, c.placeholder);
        QSet<QString> keys;
        for (const auto& item : c.items) {
            keys.insert(QLatin1String(item.Key));
        }
        // A set drops duplicates, so its size equals the table's only if no key occurs twice.
        EXPECT_EQ(static_cast<std::size_t>(keys.size()), c.count) << "every key once, \"-\" among them";
    }
    const auto states = RegionLists::States();
    EXPECT_STREQ(states[7].Key, "CT");
    EXPECT_STREQ(states[8].Key, "DC");
    EXPECT_STREQ(states[8].Caption, "D.C.");
    EXPECT_STREQ(states[9].Key, "DE");
    EXPECT_STREQ(states[37].Caption, "Oklahome");
    EXPECT_STREQ(states[51].Key, "WY");

    const auto countries = RegionLists::Countries();
    EXPECT_STREQ(countries[1].Key, "US");
    // The United States come ahead of the alphabetical order, which starts with Afghanistan at the
    // next position.
    EXPECT_STREQ(countries[1].Caption, "United States");
    EXPECT_STREQ(countries[2].Caption, "Afghanistan");
    EXPECT_STREQ(countries[237].Key, "ZW");
    QHash<QString, QString> byKey;
    for (const auto& item : countries) {
        byKey.insert(QLatin1String(item.Key), QString::fromUtf8(item.Caption));
    }
    EXPECT_EQ(byKey.value(QStringLiteral("HK")), QStringLiteral("Hong Kong"));
    EXPECT_EQ(byKey.value(QStringLiteral("UA")), QStringLiteral("Ukraine"));
    EXPECT_EQ(byKey.value(QStringLiteral("TP")), QStringLiteral("East Timor"));

    // Every zone's key and number go both ways.
    for (const auto& item : RegionLists::TimeZones().subspan(1)) {
        // Turns the key into minutes and back. The placeholder at position 0 is skipped, because
        // it has no number, as checked below.
        const auto minutes = RegionLists::TimeZoneMinutes(QLatin1String(item.Key));
        ASSERT_TRUE(minutes.has_value()) << item.Key;
        EXPECT_EQ(RegionLists::TimeZoneKey(*minutes), QLatin1String(item.Key));
    }
    EXPECT_FALSE(RegionLists::TimeZoneMinutes(QStringLiteral("-")).has_value());
    // A key of the right first letter but without a number gives no value rather than zero, which
    // would be the zone of London.
    EXPECT_FALSE(RegionLists::TimeZoneMinutes(QStringLiteral("Kx")).has_value());
    EXPECT_STREQ(RegionLists::TimeZones()[1].Caption, "(GMT - 12) Eniwetok, Kwajalein");
    // The last zone; 780 minutes are 13 hours ahead of GMT.
    EXPECT_STREQ(RegionLists::TimeZones()[33].Key, "K780");
}

// Checks the layout arithmetic on plain numbers, without creating a dialog.
TEST(OptionsLayoutTest, PanelsAndPagesFollowTheDialogsSize)
{
    // The page starts 3 pixels right of the tree, at 167, and takes the remaining 397 of 564. The
    // buttons start 15 below the tree, at 428, and end 5 above the bottom edge at 466. With a gap
    // of 10 they take 252 of the width, and half of the remaining 312 puts the first one at 156.
    const auto panels = OptionsLayout::LayoutPanels(564, 466, 164, 121, 121, 33);
    EXPECT_EQ(panels.Tree, QRect(0, 0, 164, 413));
    EXPECT_EQ(panels.Page, QRect(167, 0, 397, 413));
    EXPECT_EQ(panels.Apply, QRect(156, 428, 121, 33));
    EXPECT_EQ(panels.Cancel, QRect(287, 428, 121, 33));

    // The page number counts from 0 here. The first three pages have a text width, 5960 less 320,
    // and on the first two the rule runs 120 further than the text; pages 3 and 5 get zero for
    // both.
    struct Case {
        int n;
        int textWidth;
        int ruleEnd;
    } const cases[] = {{0, 5640, 5760}, {1, 5640, 5760}, {2, 5640, 5640}, {3, 0, 0}, {5, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const auto page = OptionsLayout::ArrangePage(c.n, 5960, 6195, 45, 120);
        EXPECT_EQ(page.FrameWidth, 5920);
        EXPECT_EQ(page.FrameHeight, 6150);
        EXPECT_EQ(page.TextWidth, c.textWidth);
        EXPECT_EQ(page.RuleEnd, c.ruleEnd);
    }
}

TEST_F(OptionsTest, ScreenshotsOfTheDevicesTonesAndPersonalDataPages)
{
    frmOptions& dialog = Open();
    // Lets pending layout and paint events run, so the picture shows the finished page. The same
    // is done after each change of page or device below.
    QCoreApplication::processEvents();
    // The widgets sit inside panels, so their own geometry is relative to the panel. This maps
    // them to the dialog, whose picture is examined.
    const auto area = [&](QWidget* widget) { return QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size()); };

    const QImage first = testsupport::SaveScreenshot(dialog, QStringLiteral("frmOptions-page0"));
    const auto blue = [](const QColor& c) { return c.blue() > 150 && c.red() < 80 && c.green() < 80; };
    EXPECT_GT(testsupport::CountPixels(first, area(dialog.lblLinks[0]), blue), 20) << "the links are blue";
    // The page takes the dialog's colour.
    EXPECT_EQ(QColor(first.pixel(dialog.width() - 5, dialog.height() / 2)), QColor(201, 201, 201));

    // Category 2 is panel 1, and the picture files are named by panel.
    dialog.SwitchCategory(2);
    QCoreApplication::processEvents();
    const QImage software = testsupport::SaveScreenshot(dialog, QStringLiteral("frmOptions-page1-software"));
    dialog.ctrlConfDevices->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const QImage hardware = testsupport::SaveScreenshot(dialog, QStringLiteral("frmOptions-page1-hardware"));
    // The speed row moves down under the address row of a hardware device.
    const QRect speedBelow = area(dialog.ctrlConnectionSpeed);
    // Takes the place of the speed list in the hardware layout and looks at it in the earlier
    // software picture. A single colour there proves that the row really moved and was not merely
    // drawn in both places.
    EXPECT_EQ(testsupport::ColourCount(software, speedBelow), 1) << "nothing under the software device's speed row";
    EXPECT_GT(testsupport::CountPixels(hardware, speedBelow, testsupport::IsDark), 10);
    EXPECT_GT(testsupport::CountPixels(hardware, area(dialog.ctrlDeviceIPAddress), testsupport::IsDark), 10)
        << "the address shows";

    dialog.SwitchCategory(4);
    QCoreApplication::processEvents();
    const QImage tones = testsupport::SaveScreenshot(dialog, QStringLiteral("frmOptions-page3"));
    EXPECT_GT(testsupport::CountPixels(tones, area(dialog.ctrlRingTones), testsupport::IsDark), 10);

    dialog.SwitchCategory(5);
    QCoreApplication::processEvents();
    const QImage personal = testsupport::SaveScreenshot(dialog, QStringLiteral("frmOptions-page4"));
    // A sample of line edits and lists that the engine's values should have filled; more than 10
    // dark pixels in each show that text was drawn.
    for (QWidget* filled : std::initializer_list<QWidget*>{dialog.ctrlFirstName, dialog.ctrlState, dialog.ctrlTimeZone,
                                                           dialog.ctrlEMail}) {
        EXPECT_GT(testsupport::CountPixels(personal, area(filled), testsupport::IsDark), 10) << filled->objectName().toStdString();
    }
    Press(dialog.ctrlCancelButton);
}

}  // namespace
