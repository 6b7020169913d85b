// The skinned button's state machine driven by real input events, and its looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QTest>
#include <string>
#include <vector>

#include "testsupport/ScreenshotSupport.h"
#include "zarno/ui/CustomButton.h"
#include "zarno/ui/PropertyBag.h"

namespace {

using State = CustomButton::State;

// Each value stands for one QTest call made by Apply. The held and release inputs rely on an
// earlier press in the same case, because Apply keeps no button state of its own.
enum class Input {
    MoveIn,       // pointer moves over the button, no button held
    MoveInHeld,   // pointer moves over the button with the left button held
    MoveOutHeld,  // pointer moves off the button with the left button held
    LeaveToHost,  // pointer moves to the host window, no button held
    PressLeft,
    ReleaseLeft,
    ReleaseLeftOutside,
    PressRight,
    ReleaseRight,
    PressSpace,
    ReleaseSpace,
    PressEnter,
    ReleaseEnter,
};

struct Step {
    Input input;
    State state;                      // state after the input
    std::vector<std::string> events;  // events raised by the input, in order
};

// One row of the state table. The steps run on a single button without a reset, so each one starts
// from the state the step before it left, and inserting or removing a step changes what the later
// ones must expect.
struct StateCase {
    const char* name;
    int style;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StateCase. Failures and listings then show the case's name instead of a dump of its bytes.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// The host window, the button and the event log shared by the table test and the plain tests. It
// does not derive from a GoogleTest class itself, so it can be combined with TestWithParam in one
// and Test in the other.
class ButtonFixture {
protected:
    ButtonFixture() : button(&host) {
        host.resize(220, 90);
        button.setGeometry(20, 20, 120, 33);
        button.SetCaption("&Call");
        // Each connected signal appends its name to one list, which therefore records the order
        // between different signals as well as their number. Coordinates and the other arguments
        // are dropped.
        QObject::connect(&button, &CustomButton::Click, [this] { events.push_back("Click"); });
        QObject::connect(&button, &CustomButton::MouseLeave, [this] { events.push_back("MouseLeave"); });
        QObject::connect(&button, &CustomButton::MouseMove,
                         [this](int, int, float, float) { events.push_back("MouseMove"); });
        QObject::connect(&button, &CustomButton::MouseDown,
                         [this](int, int, float, float) { events.push_back("MouseDown"); });
        QObject::connect(&button, &CustomButton::MouseUp,
                         [this](int, int, float, float) { events.push_back("MouseUp"); });
        host.show();
    }

    // Positions are relative to the button, which stands at (20, 20) in the host. The outside
    // point (-10, 15) is thus (10, 35) in the host: off the button but still within the window.
    void Apply(Input input) {
        const QPoint inside(40, 15);
        const QPoint outside(-10, 15);
        switch (input) {
            // Each move goes somewhere new, also across tests: a move to where
            // the pointer already is is no move.
            case Input::MoveIn: QTest::mouseMove(&button, QPoint(50 + ++moves % 20, 15)); break;
            // Passes no button itself; it counts as a drag only because a PressLeft came before
            // it.
            case Input::MoveInHeld: QTest::mouseMove(&button, inside + QPoint(5, 0)); break;
            case Input::MoveOutHeld: QTest::mouseMove(&button, outside); break;
            // Given in host coordinates. The button covers x 20 to 139 and y 20 to 52, so (200,
            // 80) is clear of it and inside the 220 by 90 host.
            case Input::LeaveToHost: QTest::mouseMove(&host, QPoint(200, 80)); break;
            case Input::PressLeft: QTest::mousePress(&button, Qt::LeftButton, {}, inside); break;
            case Input::ReleaseLeft: QTest::mouseRelease(&button, Qt::LeftButton, {}, inside); break;
            case Input::ReleaseLeftOutside: QTest::mouseRelease(&button, Qt::LeftButton, {}, outside); break;
            case Input::PressRight: QTest::mousePress(&button, Qt::RightButton, {}, inside); break;
            case Input::ReleaseRight: QTest::mouseRelease(&button, Qt::RightButton, {}, inside); break;
            case Input::PressSpace: QTest::keyPress(&button, Qt::Key_Space); break;
            case Input::ReleaseSpace: QTest::keyRelease(&button, Qt::Key_Space); break;
            case Input::PressEnter: QTest::keyPress(&button, Qt::Key_Return); break;
            case Input::ReleaseEnter: QTest::keyRelease(&button, Qt::Key_Return); break;
        }
    }

    // The host must be declared before the button. Members are destroyed in reverse order, so the
    // button goes first and detaches from its parent; the other way round the host would delete a
    // child that is not on the heap.
    QWidget host;
    CustomButton button;
    std::vector<std::string> events;
    // Static, so the count carries on from one fixture to the next. The first MoveIn goes to x =
    // 51, the nineteenth to 69 and the twentieth back to 50, so successive ones never repeat a
    // position.
    static inline int moves = 0;
};

class CustomButtonStates : public ButtonFixture, public ::testing::TestWithParam<StateCase> {};

TEST_P(CustomButtonStates, FollowTheTable) {
    button.SetStyle(GetParam().style);
    int index = 0;
    for (const Step& step : GetParam().steps) {
        // Cleared before every input, so the comparison below sees only what this step raised,
        // while the button's state carries over.
        events.clear();
        Apply(step.input);
        EXPECT_EQ(button.ButtonState(), step.state) << "step " << index;
        EXPECT_EQ(events, step.events) << "step " << index;
        ++index;
    }
}

const std::vector<std::string> kNone;
const std::vector<std::string> kMove = {"MouseMove"};
const std::vector<std::string> kDown = {"MouseDown"};
const std::vector<std::string> kUp = {"MouseUp"};
// The order matters, since the lists are compared element by element: MouseUp has to come before
// Click.
const std::vector<std::string> kUpClick = {"MouseUp", "Click"};
const std::vector<std::string> kClick = {"Click"};
const std::vector<std::string> kLeave = {"MouseLeave"};

// Some rows pin down less obvious rules. After a left click the state is Normal although the
// pointer is still over the button, so a right press then gives Down, whereas from Hover it gives
// Normal. Dragging out raises MouseLeave in place of MouseMove, and the later release raises
// nothing. A repeated Space press and an Enter release without a press raise nothing either. In
// style 176 (128 + 32 + 16) a left press flips the state and the release keeps it, while releasing
// Space ends in Normal. The case names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Buttons, CustomButtonStates,
    ::testing::Values(
        StateCase{"ClickWithTheLeftButton", 48,
                  {{Input::MoveIn, State::Hover, kMove},
                   {Input::PressLeft, State::Down, kDown},
                   {Input::ReleaseLeft, State::Normal, kUpClick},
                   {Input::MoveIn, State::Hover, kMove},
                   {Input::LeaveToHost, State::Normal, kLeave}}},
        StateCase{"RightButtonFlipsHoverAndNormal", 2,
                  {{Input::MoveIn, State::Hover, kMove},
                   {Input::PressRight, State::Normal, kDown},
                   {Input::ReleaseRight, State::Hover, kUp},
                   {Input::PressLeft, State::Down, kDown},
                   {Input::ReleaseLeft, State::Normal, kUpClick},
                   {Input::PressRight, State::Down, kDown},
                   {Input::ReleaseRight, State::Hover, kUp}}},
        StateCase{"DraggingOutEndsThePressWithoutClick", 2,
                  {{Input::MoveIn, State::Hover, kMove},
                   {Input::PressLeft, State::Down, kDown},
                   {Input::MoveInHeld, State::Down, kMove},
                   {Input::MoveOutHeld, State::Normal, kLeave},
                   {Input::ReleaseLeftOutside, State::Normal, kNone}}},
        StateCase{"SpaceAndEnterClick", 2,
                  {{Input::PressSpace, State::Down, kNone},
                   {Input::PressSpace, State::Down, kNone},
                   {Input::ReleaseSpace, State::Normal, kClick},
                   {Input::PressEnter, State::Down, kNone},
                   {Input::ReleaseEnter, State::Normal, kClick},
                   {Input::ReleaseEnter, State::Normal, kNone}}},
        StateCase{"ToggleFlipsOnEveryPress", 176,
                  {{Input::MoveIn, State::Normal, kNone},
                   {Input::PressLeft, State::Down, kDown},
                   {Input::ReleaseLeft, State::Down, kUpClick},
                   {Input::LeaveToHost, State::Down, kNone},
                   {Input::PressLeft, State::Normal, kDown},
                   {Input::ReleaseLeft, State::Normal, kUpClick},
                   {Input::PressRight, State::Down, kDown},
                   {Input::ReleaseRight, State::Down, kUp}}},
        StateCase{"SpaceOnAToggleShowsDownWhileHeld", 176,
                  {{Input::PressSpace, State::Down, kNone},
                   {Input::ReleaseSpace, State::Normal, kClick},
                   {Input::PressLeft, State::Down, kDown},
                   {Input::ReleaseLeft, State::Down, kUpClick},
                   {Input::PressSpace, State::Down, kNone},
                   {Input::ReleaseSpace, State::Normal, kClick}}}),
    [](const auto& info) { return std::string(info.param.name); });

class CustomButtonTest : public ButtonFixture, public ::testing::Test {
protected:
    // Delivers the focus event directly and synchronously, so the result does not depend on the
    // window system activating the host window.
    static void SendFocus(QWidget& widget, QEvent::Type type) {
        QFocusEvent event(type, Qt::TabFocusReason);
        QApplication::sendEvent(&widget, &event);
    }
};

TEST_F(CustomButtonTest, CheckStatusAndFocusMark) {
    button.SetStyle(176);
    button.SetCheckStatus(true);
    EXPECT_EQ(button.ButtonState(), State::Down);
    EXPECT_TRUE(button.CheckStatus());
    button.SetCheckStatus(false);
    EXPECT_FALSE(button.CheckStatus());

    SendFocus(button, QEvent::FocusIn);
    EXPECT_TRUE(button.HasFocusMark());
    SendFocus(button, QEvent::FocusOut);
    EXPECT_FALSE(button.HasFocusMark());
    // The mark was just cleared by FocusOut, so here it can only come from the manual setting,
    // without any focus event.
    button.SetFocusManual(true);
    EXPECT_TRUE(button.HasFocusMark());
}

TEST_F(CustomButtonTest, DisabledButtonIgnoresInput) {
    button.SetEnabled(false);
    EXPECT_FALSE(button.isEnabled());
    Apply(Input::MoveIn);
    Apply(Input::PressLeft);
    Apply(Input::ReleaseLeft);
    // Starts from a cleared mark, so the FocusIn that follows is the only thing that could set it
    // on the disabled button.
    button.SetFocusManual(false);
    SendFocus(button, QEvent::FocusIn);
    EXPECT_EQ(button.ButtonState(), State::Normal);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(button.HasFocusMark());
}

// --- looks ----------------------------------------------------------------

constexpr QRgb kKey = 0xFF00FF00;  // the bitmaps' transparent colour (their top-left pixel)

// A bitmap of one colour except for its top-left pixel, which holds the key colour. Without that
// pixel the fill itself would be the top-left colour and so count as transparent. Format_RGB32
// carries no alpha, so the key is the only source of transparency.
QPixmap SolidBitmap(QRgb color, QSize size = QSize(8, 8)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    image.setPixel(0, 0, kKey);
    return QPixmap::fromImage(image);
}

// Top-left corner of the pixels of that colour in the button's image.
QPoint FindColor(const QImage& image, QRgb color) {
    // Scans row by row, so the result is the leftmost match in the highest row that has one. The
    // comparison includes the alpha byte, hence colours are written with 0xFF in front.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == color) return {x, y};
        }
    }
    // A position no pixel can have, which the tests use to mean that the colour is absent.
    return {-1, -1};
}

// Measures the shift as the distance between the first blue pixel in the normal and the pressed
// image. It is 2 pixels in style 16, 1 in style 18 and 0 when the button has a picture of its own
// for the pressed state.
TEST_F(CustomButtonTest, PressedButtonShiftsPictureAndCaption) {
    const QRgb blue = 0xFF0000FF;
    button.SetCaption("");
    button.SetBackColor(0xFFFFFF);
    button.SetPicture(Picture::FromBitmap(SolidBitmap(blue)));
    const struct {
        int style;
        bool downPicture;
        int shift;
    } cases[] = {{16, false, 2}, {18, false, 1}, {16, true, 0}};
    for (const auto& c : cases) {
        button.SetStyle(c.style);
        // The empty Picture matters as much as the set one: it removes any down picture, so a case
        // does not depend on those before it.
        button.SetDownPicture(c.downPicture ? Picture::FromBitmap(SolidBitmap(blue)) : Picture());
        button.SetCheckStatus(false);
        const QPoint normal = FindColor(button.Compose(), blue);
        button.SetCheckStatus(true);
        const QPoint down = FindColor(button.Compose(), blue);
        // Stops the test if the picture is missing. Otherwise two failed searches would both give
        // (-1, -1), their difference would be (0, 0), and the case that expects no shift would
        // pass.
        ASSERT_NE(normal, QPoint(-1, -1));
        EXPECT_EQ(down - normal, QPoint(c.shift, c.shift)) << c.style;
    }
    // The picture stands at BorderOffset, centred vertically; (0, 0) of the
    // bitmap is transparent, so its first blue pixel is (1, 0).
    button.SetCheckStatus(false);
    // Works out to (11, 13): 10 + 1 across, and 26 / 2 = 13 down for an 8 pixel bitmap in a button
    // 33 pixels high.
    EXPECT_EQ(FindColor(button.Compose(), blue), QPoint(10 + 1, (33 - 8 + 1) / 2));
}

TEST_F(CustomButtonTest, TransparentColourShowsTheBackgroundEverywhere) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(0xFF0000FF);
    image.setPixel(0, 0, kKey);
    image.setPixel(4, 4, kKey);  // the key colour inside the picture too
    button.SetCaption("");
    button.SetStyle(16);
    button.SetBackColor(0xFFFFFF);
    button.SetPicture(Picture::FromBitmap(QPixmap::fromImage(image)));
    const QImage shown = button.Compose();
    // Where the bitmap's own (0, 0) lands: 10 from the left and (33 - 8 + 1) / 2 = 13 from the
    // top.
    const QPoint origin(10, 13);
    EXPECT_EQ(shown.pixel(origin + QPoint(4, 4)), 0xFFFFFFFFu);
    EXPECT_EQ(shown.pixel(origin + QPoint(0, 0)), 0xFFFFFFFFu);
    EXPECT_EQ(shown.pixel(origin + QPoint(1, 1)), 0xFF0000FFu);
}

// The pictures are added one at a time and stay set, so each check depends on those before it.
// Every picture has its own colour, which lets FindColor tell which one was drawn.
TEST_F(CustomButtonTest, PictureChoice) {
    const QRgb normal = 0xFF0000FF, hover = 0xFFFF0000, disabled = 0xFF808080;
    button.SetCaption("");
    button.SetStyle(16);
    // Only a hover picture: a disabled button draws none.
    button.SetHovPicture(Picture::FromBitmap(SolidBitmap(hover)));
    button.SetEnabled(false);
    EXPECT_EQ(FindColor(button.Compose(), hover), QPoint(-1, -1));
    // Disabled takes DisabledPicture, else Picture.
    button.SetPicture(Picture::FromBitmap(SolidBitmap(normal)));
    EXPECT_NE(FindColor(button.Compose(), normal), QPoint(-1, -1));
    button.SetDisabledPicture(Picture::FromBitmap(SolidBitmap(disabled)));
    EXPECT_NE(FindColor(button.Compose(), disabled), QPoint(-1, -1));
    // Enabled and hovered: the hover picture.
    button.SetEnabled(true);
    Apply(Input::MoveIn);
    EXPECT_NE(FindColor(button.Compose(), hover), QPoint(-1, -1));
    // Picture is still set, so this shows that the hover picture replaces it instead of being
    // drawn along with it.
    EXPECT_EQ(FindColor(button.Compose(), normal), QPoint(-1, -1));
}

TEST_F(CustomButtonTest, BackgroundAndEdges) {
    // With no caption, the pixel (60, 16) near the centre shows the plain face in every style
    // tried below.
    button.SetCaption("");
    button.SetBackColor(0xC9C9C9);
    // The low byte is red, so this value is pure red, as the hover fill check with qRgb(255, 0, 0)
    // expects. The back colour 0xC9C9C9 has three equal bytes and reads the same in either order.
    button.SetHighlightColor(0x0000FF);
    const QPalette& p = button.palette();
    const QRgb light = p.color(QPalette::Midlight).rgb(), shadow = p.color(QPalette::Shadow).rgb();
    const QRgb thinLight = p.color(QPalette::Light).rgb(), thinDark = p.color(QPalette::Dark).rgb();
    const QRgb face = qRgb(201, 201, 201);
    // The bottom right pixel of the 120 by 33 button, counted from zero.
    const QPoint last(119, 32);

    button.SetStyle(0);  // full raised edge
    QImage image = button.Compose();
    EXPECT_EQ(image.pixel(0, 0), light);
    EXPECT_EQ(image.pixel(last), shadow);
    EXPECT_EQ(image.pixel(1, 1), thinLight);
    EXPECT_EQ(image.pixel(60, 16), face);

    button.SetStyle(2);  // thin: only the inner line
    image = button.Compose();
    EXPECT_EQ(image.pixel(0, 0), thinLight);
    EXPECT_EQ(image.pixel(last), thinDark);
    // The corners of the sunken thin edge use Shadow and Midlight, the two colours of the full
    // raised edge swapped, and not the Light and Dark of the thin raised one.
    button.SetCheckStatus(true);  // sunken
    image = button.Compose();
    EXPECT_EQ(image.pixel(0, 0), p.color(QPalette::Shadow).rgb());
    EXPECT_EQ(image.pixel(last), p.color(QPalette::Midlight).rgb());

    button.SetCheckStatus(false);
    button.SetStyle(1 + 64);  // flat, hover fill
    // At rest the flat button has no edge, so even its corner pixel is the face colour.
    EXPECT_EQ(button.Compose().pixel(0, 0), face);
    Apply(Input::MoveIn);
    image = button.Compose();
    EXPECT_EQ(image.pixel(60, 16), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(0, 0), light);  // hovered flat buttons show their edge

    // A focused flat button in the Normal state shows a raised edge.
    Apply(Input::LeaveToHost);
    // The pointer has left by now, so the edge expected next comes from the focus mark and not
    // from hovering.
    button.SetFocusManual(true);
    EXPECT_EQ(button.Compose().pixel(0, 0), light);
}

TEST_F(CustomButtonTest, GrabbedBackgroundIsTheHostsPixels) {
    // Makes the host paint itself in its Window colour, set just below, which gives the button a
    // known colour to pick up.
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, QColor(10, 120, 30));
    host.setPalette(palette);
    button.SetCaption("");
    button.SetStyle(16);
    button.SetGrabBG(true);
    EXPECT_EQ(button.Compose().pixel(60, 16), qRgb(10, 120, 30));
}

TEST_F(CustomButtonTest, LayoutRoundTrip) {
    button.setObjectName("ctrlOKButton");
    button.InitProperties();
    EXPECT_EQ(button.Caption(), "ctrlOKButton");

    PropertyBag bag;
    button.SetCaption("OK");
    button.SetStyle(48);
    button.SetHAlign(1);
    button.SetImageOffset(0);
    button.SetBorderOffset(0);
    button.SetTextLeftOffset(-4);
    button.SetTextTopOffset(-4);
    button.SetBackColor(0xC9C9C9);
    button.SetPicture(Picture::FromBitmap(SolidBitmap(0xFF0000FF)));
    button.WriteProperties(bag);
    // The names come in the order WriteProperties stores them, not the order of the setters above.
    // ForeColor was left at its default and is not in the list, yet it reads back as the default
    // further down.
    EXPECT_EQ(bag.Names(), (QStringList{"Caption", "Style", "Picture", "Font", "ImageOffset", "BorderOffset", "HAlign",
                                        "BackColor", "TextLeftOffset", "TextTopOffset"}));

    CustomButton restored(&host);
    restored.ReadProperties(bag);
    EXPECT_EQ(restored.Caption(), "OK");
    EXPECT_EQ(restored.Style(), 48);
    EXPECT_EQ(restored.HAlign(), 1);
    EXPECT_EQ(restored.TextTopOffset(), -4);
    EXPECT_EQ(restored.BackColor(), 0xC9C9C9u);
    EXPECT_TRUE(restored.Picture().IsSet());
    EXPECT_EQ(restored.ForeColor(), CustomButton::kDefaultForeColor);

    // Offsets beyond 16 bits are refused, in a layout and through the setters.
    PropertyBag damaged;
    // The value fits an int, so ReadInt passes it on; the button has to refuse it, since a signed
    // 16-bit offset ends at 32767. The -40000 below lies under the lower limit of -32768.
    damaged.Write("ImageOffset", 70000);
    restored.ReadProperties(damaged);
    EXPECT_EQ(restored.ImageOffset(), CustomButton::kDefaultImageOffset);
    restored.SetBorderOffset(-40000);
    EXPECT_EQ(restored.BorderOffset(), CustomButton::kDefaultBorderOffset);
}

TEST_F(CustomButtonTest, Looks) {
    // One button per look, side by side, for review.
    QWidget board;
    // Six columns of 130 pixels plus a left margin of 10 make 790. Each button is 121 wide, which
    // leaves a gap of 9.
    board.resize(6 * 130 + 10, 60);
    QPalette palette = board.palette();
    palette.setColor(QPalette::Window, QColor(201, 201, 201));
    board.setPalette(palette);
    board.setAutoFillBackground(true);
    const char* captions[] = {"&Normal", "&Hover", "&Pressed", "&Toggled", "&Focused", "&Disabled"};
    // Declared after the board so that the buttons are destroyed first and leave their parent;
    // otherwise the board and the pointers would both delete them.
    std::vector<std::unique_ptr<CustomButton>> buttons;
    for (int i = 0; i < 6; ++i) {
        auto b = std::make_unique<CustomButton>(&board);
        b->setGeometry(10 + i * 130, 12, 121, 33);
        b->SetCaption(captions[i]);
        // Button 3 gets 130 (128 + 2), the others 66 (2 + 64), so all share the thin edge and only
        // the others have the hover fill.
        b->SetStyle(i == 3 ? 128 + 2 : 2 + 64);
        b->SetBackColor(0xC9C9C9);
        b->SetHAlign(1);
        QFont font = b->Font();
        font.setBold(true);
        b->SetFont(font);
        buttons.push_back(std::move(b));
    }
    board.show();
    QTest::mouseMove(buttons[1].get(), QPoint(30, 15));
    buttons[2]->SetCheckStatus(true);
    buttons[3]->SetCheckStatus(true);
    buttons[4]->setFocus();
    // The marks are set after setFocus, because focus events change them too. Button 4 then has
    // the mark and button 0 does not, whichever of them received focus events earlier.
    buttons[0]->SetFocusManual(false);
    buttons[4]->SetFocusManual(true);
    buttons[5]->SetEnabled(false);
    // The loop below treats index 1 as the hovered button, so that state is checked before the
    // picture is taken.
    EXPECT_EQ(buttons[1]->ButtonState(), State::Hover);
    const QImage shot = testsupport::SaveScreenshot(board, "custom_button_looks");

    // Each button's look shows in the picture.
    const QColor ground(201, 201, 201);
    const QColor highlight = buttons[1]->palette().color(QPalette::Active, QPalette::Highlight);
    auto lightness = [&](int x, int y) { return QColor(shot.pixel(x, y)).lightness(); };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(captions[i]);
        const QRect face = buttons[i]->geometry();
        // Leaves out the 2 pixel border, so edge colours do not enter the counts. A 121 by 33
        // button leaves 117 by 29, or 3393 pixels.
        const QRect inside = face.adjusted(2, 2, -2, -2);
        // A thin edge: light on the top and left of a raised button, dark on a pressed one.
        const bool raised = buttons[i]->ButtonState() != State::Down;
        const int top = lightness(face.center().x(), face.top());
        const int bottom = lightness(face.center().x(), face.bottom());
        EXPECT_EQ(top > bottom, raised) << top << " " << bottom;
        // The face: the hover fill while hovered, else the back colour.
        const QColor expectedFace = i == 1 ? highlight : ground;
        // More than half of the area, 1696 of 3393 pixels, must be the exact face colour; the rest
        // is room for the caption and the focus line.
        EXPECT_GT(testsupport::CountPixels(shot, inside, [&](const QColor& c) { return c == expectedFace; }),
                  inside.width() * inside.height() / 2);
        // The caption: dark text while enabled, embossed grey text when disabled.
        const int dark = testsupport::CountPixels(shot, inside, testsupport::IsDark);
        // Button 1 is left out of the caption check, as its face is the highlight colour and not
        // the common ground.
        if (i == 5) {
            EXPECT_EQ(dark, 0);
            EXPECT_GT(testsupport::ColourCount(shot, inside), 3);
        } else if (i != 1) {
            EXPECT_GT(dark, 20);
        }
        // The dotted focus rectangle only round the focused button.
        const QRect focusLine(face.left() + 4, face.top() + 3, face.width() - 8, 1);
        // Counts black pixels in a single row 3 pixels below the top edge. The row is 121 - 8 =
        // 113 pixels wide, so the focused button needs more than 37; a dotted line leaves gaps, so
        // a full row is not expected.
        const int dots = testsupport::CountPixels(shot, focusLine, [](const QColor& c) { return c == Qt::black; });
        if (i == 4) {
            EXPECT_GT(dots, focusLine.width() / 3);
        } else {
            EXPECT_EQ(dots, 0);
        }
    }
}

}  // namespace
