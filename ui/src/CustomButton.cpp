/*
 * Turns mouse, keyboard and focus events into a button state plus signals, and paints the button
 * from that state. Event handlers and setters store the new value and end in a scheduled repaint;
 * paintEvent later draws what Compose builds from the members, back to front. ReadProperties fills
 * the same members without announcing changes. m_Captured ties the mouse handlers together: a
 * mouse release can click, and a departure can be reported, only while it is set. State changes
 * come before the signals about them, so a slot that asks for ButtonState sees the new state.
 */
#include "zarno/ui/CustomButton.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <limits>

#include "zarno/ui/OleColor.h"
#include "zarno/ui/PropertyBag.h"

namespace {

constexpr int kFocusInset = 3;

// Offsets outside -32768 to 32767 are refused by the setters and replaced by the default when a
// layout is read.
bool IsInt16(int value) {
    return value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
}

// Halves go away from zero, so 7.5 becomes 8 and -7.5 becomes -8.
int Round(double value) { return static_cast<int>(std::lround(value)); }

// Mouse buttons and modifier keys as the button's events report them.
int ButtonValue(Qt::MouseButtons buttons) {
    // The bits add up, so left and right held together give 3. mouseMoveEvent relies on this: a
    // value of exactly 1 means the left button alone.
    int value = 0;
    if (buttons & Qt::LeftButton) value |= 1;
    if (buttons & Qt::RightButton) value |= 2;
    if (buttons & Qt::MiddleButton) value |= 4;
    return value;
}

int ShiftValue(Qt::KeyboardModifiers modifiers) {
    int value = 0;
    if (modifiers & Qt::ShiftModifier) value |= 1;
    if (modifiers & Qt::ControlModifier) value |= 2;
    if (modifiers & Qt::AltModifier) value |= 4;
    return value;
}

bool IsPressKey(int key) { return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter; }

// One line of a three-dimensional edge: the colour of its top and left side
// and of its bottom and right side.
struct EdgeLine {
    QPalette::ColorRole topLeft;
    QPalette::ColorRole bottomRight;
};
// Raised lines put the lighter role at the top left, sunken lines at the bottom right; that swap
// alone makes the button look pressed in.
constexpr EdgeLine kRaisedOuter = {QPalette::Midlight, QPalette::Shadow};
constexpr EdgeLine kRaisedInner = {QPalette::Light, QPalette::Dark};
constexpr EdgeLine kSunkenOuter = {QPalette::Dark, QPalette::Light};
constexpr EdgeLine kSunkenInner = {QPalette::Shadow, QPalette::Midlight};

// The top and left lines stop one pixel short, and the bottom and right lines run the full length,
// so the top-right and bottom-left corner pixels belong to the bottomRight colour. The Active
// colour group keeps the edge the same when the window loses activation.
void DrawEdgeLine(QPainter& painter, const QRect& r, const EdgeLine& line, const QPalette& palette) {
    painter.setPen(palette.color(QPalette::Active, line.topLeft));
    painter.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    painter.setPen(palette.color(QPalette::Active, line.bottomRight));
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

// A bitmap with its top-left pixel's colour made transparent wherever it occurs.
QImage MaskedBitmap(const QPixmap& bitmap) {
    // The 32-bit format is what allows the scan lines below to be read as QRgb values. The
    // conversion works on an image of its own, so the stored pixmap keeps its colours.
    QImage image = bitmap.toImage().convertToFormat(QImage::Format_ARGB32);
    // An empty image has no pixel at 0, 0 to take the key colour from.
    if (image.isNull()) {
        return image;
    }
    // Alpha is masked off here and in the comparison, so pixels match on red, green and blue
    // alone.
    const QRgb key = image.pixel(0, 0) & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & RGB_MASK) == key) {
                line[x] = 0;
            }
        }
    }
    return image;
}

}  // namespace

// Mouse tracking delivers moves with no button held, which the Hover state depends on. The opaque
// attribute stops Qt from erasing the widget before paintEvent, so the background step has to fill
// the whole area.
CustomButton::CustomButton(QWidget* parent) : QWidget(parent), m_Font(font()) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Call this after the member is stored: slots run before the repaint is requested and may read the
// property back.
void CustomButton::Changed(const char* name) {
    emit PropertyChanged(QString::fromLatin1(name));
    Refresh();
}

// Qt merges pending update requests, so several changes in a row normally cost one repaint, done
// later from the event loop.
void CustomButton::Refresh() { update(); }

void CustomButton::SetCaption(const QString& caption) {
    if (caption == m_Caption) {
        return;
    }
    m_Caption = caption;
    Changed("Caption");
}

void CustomButton::SetStyle(int style) {
    if (style == m_Style) {
        return;
    }
    m_Style = style;
    Changed("Style");
}

// Picture defines no comparison, so the picture setters have no same-value check and announce each
// assignment.
void CustomButton::SetPicture(const ::Picture& picture) {
    m_Picture = picture;
    Changed("Picture");
}

void CustomButton::SetHovPicture(const ::Picture& picture) {
    m_HovPicture = picture;
    Changed("HovPicture");
}

void CustomButton::SetDownPicture(const ::Picture& picture) {
    m_DownPicture = picture;
    Changed("DownPicture");
}

void CustomButton::SetDisabledPicture(const ::Picture& picture) {
    m_DisabledPicture = picture;
    Changed("DisabledPicture");
}

void CustomButton::SetBGPicture(const ::Picture& picture) {
    m_BGPicture = picture;
    Changed("BGPicture");
}

// The font goes into m_Font only; the widget's own font stays as it is and serves as a fallback in
// ReadProperties.
void CustomButton::SetFont(const QFont& font) {
    m_Font = font;
    Changed("Font");
}

void CustomButton::SetImageOffset(int offset) {
    // A refused offset such as 40000 leaves the old value in place and sends no signal.
    if (!IsInt16(offset) || offset == m_ImageOffset) {
        return;
    }
    m_ImageOffset = offset;
    Changed("ImageOffset");
}

void CustomButton::SetBorderOffset(int offset) {
    if (!IsInt16(offset) || offset == m_BorderOffset) {
        return;
    }
    m_BorderOffset = offset;
    Changed("BorderOffset");
}

void CustomButton::SetHAlign(int align) {
    if (align == m_HAlign) {
        return;
    }
    m_HAlign = align;
    Changed("HAlign");
}

void CustomButton::SetGrabBG(bool grab) {
    if (grab == m_GrabBG) {
        return;
    }
    m_GrabBG = grab;
    Changed("GrabBG");
}

void CustomButton::SetEnabled(bool enabled) {
    // This stands before the same-value check so that the widget's own enabled flag is brought
    // into line even when m_Enabled already matches. It also precedes the change of m_Enabled, so
    // a focus-out event caused by disabling still clears the focus mark.
    setEnabled(enabled);
    if (enabled == m_Enabled) {
        return;
    }
    m_Enabled = enabled;
    Changed("Enabled");
}

void CustomButton::SetForeColor(quint32 color) {
    if (color == m_ForeColor) {
        return;
    }
    m_ForeColor = color;
    Changed("ForeColor");
}

void CustomButton::SetBackColor(quint32 color) {
    if (color == m_BackColor) {
        return;
    }
    m_BackColor = color;
    Changed("BackColor");
}

void CustomButton::SetHighlightColor(quint32 color) {
    if (color == m_HighlightColor) {
        return;
    }
    m_HighlightColor = color;
    Changed("HighlightColor");
}

void CustomButton::SetTextLeftOffset(int offset) {
    // There is no same-value check for the two text offsets: storing the present value again still
    // sends PropertyChanged.
    if (!IsInt16(offset)) {
        return;
    }
    m_TextLeftOffset = offset;
    Changed("TextLeftOffset");
}

void CustomButton::SetTextTopOffset(int offset) {
    if (!IsInt16(offset)) {
        return;
    }
    m_TextTopOffset = offset;
    Changed("TextTopOffset");
}

// Only the mark changes. Keyboard focus stays where it is, and a later focus event on the enabled
// button overwrites the mark.
void CustomButton::SetFocusManual(bool focus) {
    m_HasFocus = focus;
    Refresh();
}

// Neither Click nor PropertyChanged is sent, so a slot may call this to correct a toggle without
// setting off another click.
void CustomButton::SetCheckStatus(bool down) {
    m_State = down ? Down : Normal;
    Refresh();
}

// With an empty bag each read falls back to its default, so a new control and a sparse layout
// share one set of defaults.
void CustomButton::InitProperties() {
    PropertyBag empty;
    ReadProperties(empty);
}

// Members are assigned directly instead of through the setters, which keeps PropertyChanged silent
// while a layout loads. The button state and the focus mark are not part of the layout and keep
// their values.
void CustomButton::ReadProperties(const PropertyBag& bag) {
    // A missing or unconvertible value yields a default Picture, which counts as not set.
    auto picture = [&](const char* name) { return bag.Read(name).value<::Picture>(); };
    auto offset = [&](const char* name, int fallback) {
        // ReadInt accepts the full 32-bit range, so the narrower limit is applied here: a stored
        // 40000 gives the fallback.
        const int value = bag.ReadInt(name, fallback);
        return IsInt16(value) ? value : fallback;
    };
    const QWidget* host = parentWidget();
    m_Caption = bag.ReadString("Caption", objectName());
    m_Style = bag.ReadInt("Style", kDefaultStyle);
    m_HovPicture = picture("HovPicture");
    m_Picture = picture("Picture");
    m_BGPicture = picture("BGPicture");
    m_DownPicture = picture("DownPicture");
    m_DisabledPicture = picture("DisabledPicture");
    // The order is the stored font, then the parent's font, then the widget's own when there is no
    // parent.
    const QVariant storedFont = bag.Read("Font");
    m_Font = storedFont.isValid() && storedFont.canConvert<QFont>() ? storedFont.value<QFont>()
                                                                  : (host ? host->font() : QWidget::font());
    m_ImageOffset = offset("ImageOffset", kDefaultImageOffset);
    m_BorderOffset = offset("BorderOffset", kDefaultBorderOffset);
    m_HAlign = bag.ReadInt("HAlign", kDefaultHAlign);
    m_GrabBG = bag.ReadBool("GrabBG", false);
    // The layout's Enabled is the button's own state; the host applies its
    // window's enabled state from the same layout.
    m_Enabled = bag.ReadBool("Enabled", true);
    setEnabled(m_Enabled);
    m_ForeColor = bag.ReadColor("ForeColor", kDefaultForeColor);
    m_BackColor = bag.ReadColor("BackColor", kDefaultBackColor);
    m_HighlightColor = bag.ReadColor("HighlightColor", kDefaultHighlightColor);
    m_TextLeftOffset = offset("TextLeftOffset", 0);
    m_TextTopOffset = offset("TextTopOffset", 0);
}

void CustomButton::WriteProperties(PropertyBag& bag) const {
    auto picture = [&](const char* name, const ::Picture& value) {
        // An unset picture needs no entry, because reading a missing one gives an unset picture
        // again.
        if (value.IsSet()) {
            bag.Write(name, QVariant::fromValue(value));
        }
    };
    // A caption equal to the object name is left out, and reading it back takes the object name
    // the control has at that time.
    bag.Write("Caption", m_Caption, objectName());
    bag.Write("Style", m_Style, kDefaultStyle);
    picture("Picture", m_Picture);
    picture("HovPicture", m_HovPicture);
    picture("BGPicture", m_BGPicture);
    picture("DownPicture", m_DownPicture);
    picture("DisabledPicture", m_DisabledPicture);
    // The font is written without a default to compare with, since its fallback depends on the
    // parent at reading time.
    bag.Write("Font", m_Font);
    bag.Write("ImageOffset", m_ImageOffset, kDefaultImageOffset);
    bag.Write("BorderOffset", m_BorderOffset, kDefaultBorderOffset);
    bag.Write("HAlign", m_HAlign, kDefaultHAlign);
    bag.Write("GrabBG", m_GrabBG, false);
    bag.Write("Enabled", m_Enabled, true);
    bag.Write("ForeColor", m_ForeColor, kDefaultForeColor);
    bag.Write("BackColor", m_BackColor, kDefaultBackColor);
    bag.Write("HighlightColor", m_HighlightColor, kDefaultHighlightColor);
    bag.Write("TextLeftOffset", m_TextLeftOffset, 0);
    bag.Write("TextTopOffset", m_TextTopOffset, 0);
}

// --- state machine --------------------------------------------------------

void CustomButton::SetState(State state) {
    m_State = state;
    Refresh();
}

bool CustomButton::IsInside(const QPointF& p) const {
    // The comparison is strict at both ends: in a button 100 pixels wide, x = 0 and x = 100 are
    // outside and x = 1 is inside.
    return p.x() > 0 && p.x() < width() && p.y() > 0 && p.y() < height();
}

void CustomButton::mousePressEvent(QMouseEvent* event) {
    if (!m_Enabled) {
        return;
    }
    // The release handler ignores a release unless this is set.
    m_Captured = true;
    if (event->button() == Qt::LeftButton && !IsToggle()) {
        SetState(Down);
    } else {
        // Reached by a toggle with whichever button is pressed, and by a plain button pressed with
        // another than the left. From Normal it goes to Down; from Down or Hover it goes to
        // Normal.
        SetState(m_State == Normal ? Down : Normal);
    }
    const QPointF p = event->position();
    emit MouseDown(ButtonValue(event->button()), ShiftValue(event->modifiers()), p.x(), p.y());
}

void CustomButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second press is a press like any other.
    mousePressEvent(event);
}

void CustomButton::mouseMoveEvent(QMouseEvent* event) {
    // A toggle takes no part in hovering, so moving the pointer cannot disturb its Down state.
    if (!m_Enabled || IsToggle()) {
        return;
    }
    const QPointF p = event->position();
    // Qt keeps sending moves to the pressed widget while a button is held, so positions outside do
    // arrive here. m_Captured limits the report to one MouseLeave per departure.
    if (!IsInside(p)) {
        if (m_Captured) {
            PointerLeft();
        }
        return;
    }
    m_Captured = true;
    const int buttons = ButtonValue(event->buttons());
    // With the left button alone held, the state is left untouched, so a press stays Down while
    // the pointer moves inside. No button, or another combination, gives Hover.
    if (buttons != 1 && m_State != Hover) {
        SetState(Hover);
    }
    emit MouseMove(buttons, ShiftValue(event->modifiers()), p.x(), p.y());
}

void CustomButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // If mouseMoveEvent has already reported the departure, m_Captured is false and no second
    // MouseLeave follows.
    if (m_Enabled && !IsToggle() && m_Captured) {
        PointerLeft();
    }
}

// The pointer left: the press (if any) ends without a click.
void CustomButton::PointerLeft() {
    // The flag is cleared before the signal, so a slot cannot cause the same departure to be
    // reported again.
    m_Captured = false;
    SetState(Normal);
    emit MouseLeave();
}

void CustomButton::mouseReleaseEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    // A release outside never clicks. A plain button treats it as the pointer leaving; a toggle
    // keeps the state its press gave it.
    if (!m_Enabled || !m_Captured || !IsInside(p)) {
        if (m_Enabled && m_Captured && !IsToggle()) {
            PointerLeft();
        }
        return;
    }
    // A plain button passes through Hover for MouseUp and then Normal for Click; the next move
    // inside brings Hover back. A toggle changed on the press, so its Click slot can read the new
    // CheckStatus.
    if (!IsToggle()) {
        SetState(Hover);
    }
    emit MouseUp(ButtonValue(event->button()), ShiftValue(event->modifiers()), p.x(), p.y());
    // The click that follows a release of the left button.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (!IsToggle()) {
        SetState(Normal);
    }
    // Checked again because a MouseUp slot may have disabled the button in the meantime.
    if (m_Enabled) {
        emit Click();
    }
}

void CustomButton::keyPressEvent(QKeyEvent* event) {
    // Other keys go to the base class, which lets them travel on to the parent.
    if (!m_Enabled || !IsPressKey(event->key())) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Repeated presses from a held key find the button Down already and cause no further repaint.
    if (m_State != Down) {
        SetState(Down);
    }
}

void CustomButton::keyReleaseEvent(QKeyEvent* event) {
    if (!m_Enabled || !IsPressKey(event->key())) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // A held key produces release events as well as presses; skipping the repeated ones leaves a
    // single click for the real release.
    if (event->isAutoRepeat()) {
        return;
    }
    // A release clicks only if the button is still Down, so a key pressed elsewhere, or a press
    // ended by the pointer leaving, does nothing.
    if (m_State == Down) {
        SetState(Normal);
        emit Click();
    }
}

void CustomButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (m_Enabled) {
        m_HasFocus = true;
        Refresh();
    }
}

void CustomButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (m_Enabled) {
        m_HasFocus = false;
        Refresh();
    }
}

// --- painting -------------------------------------------------------------

QColor CustomButton::Color(quint32 value) const { return OleColorToQColor(value, palette()); }

// The shift matches the thickness of the edge: one pixel for the thin style, such as the default
// Style 2, and two otherwise. Outside Down it is 0.
int CustomButton::PressShift() const {
    if (m_State != Down) {
        return 0;
    }
    return (m_Style & kStyleThin) != 0 ? 1 : 2;
}

QFont CustomButton::CaptionFont() const {
    QFont font = m_Font;
    // Focus alone decides the underline of the whole caption and overrides the setting in Font.
    // Measuring and drawing both use this font, so their sizes agree.
    font.setUnderline(m_HasFocus);
    return font;
}

QImage CustomButton::Compose() const {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    // A button with no width or height gives a null image, on which nothing can be painted.
    if (image.isNull()) {
        return image;
    }
    // A new QImage has undefined contents until it is filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const int shift = PressShift();
    PaintBackground(painter, shift);
    PaintPicture(painter, shift);
    PaintCaption(painter, shift);
    // With Style 1 the edge is missing in Normal, raised in Hover and sunken in Down; with Style
    // 16 this step draws none at all.
    const bool noEdge = (m_Style & kStyleNoEdge) != 0 || ((m_Style & kStyleFlat) != 0 && m_State == Normal);
    if (!noEdge) {
        PaintEdge(painter, m_State != Down);
    }
    if (m_HasFocus) {
        PaintFocus(painter);
    }
    return image;
}

void CustomButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Compose());
}

void CustomButton::PaintBackground(QPainter& painter, int shift) const {
    const QRect all(0, 0, width(), height());
    // The hover fill takes precedence over both the texture and the grabbed background.
    if (m_State == Hover && (m_Style & kStyleHoverFill) != 0) {
        painter.fillRect(all, Color(m_HighlightColor));
    } else if (!m_BGPicture.IsSet() && m_GrabBG && parentWidget() != nullptr) {
        // The host's own pixels under the button, without its other children.
        static bool grabbing = false;
        // Filled first because the shifted host image leaves the top and left strips bare while
        // Down: with a shift of 2, two rows and two columns keep BackColor.
        painter.fillRect(all, Color(m_BackColor));
        // The flag is shared by all buttons. If rendering the host leads to another grab, the
        // nested one stops at the plain colour instead of recursing.
        if (!grabbing) {
            grabbing = true;
            parentWidget()->render(&painter, QPoint(shift, shift), QRegion(geometry()), QWidget::DrawWindowBackground);
            grabbing = false;
        }
    } else if (!m_BGPicture.IsSet()) {
        painter.fillRect(all, Color(m_BackColor));
    } else {
        const QPixmap texture =
            m_BGPicture.IsIcon() ? m_BGPicture.Icon().pixmap(m_BGPicture.Size()) : m_BGPicture.Bitmap();
        const QPoint origin = m_State == Down ? QPoint(shift, shift) : QPoint(0, 0);
        // The offset names the texture point shown at the top left, so it is negated to move the
        // pattern right and down: with a 16-pixel tile and a shift of 2, drawing starts at tile
        // pixel 14.
        painter.drawTiledPixmap(all, texture, -origin);
    }
}

void CustomButton::PaintPicture(QPainter& painter, int shift) const {
    // The down and disabled pictures are only variants; without a normal or hover picture, nothing
    // is drawn.
    if (!m_Picture.IsSet() && !m_HovPicture.IsSet()) {
        return;
    }
    const ::Picture* chosen = nullptr;
    if (!m_Enabled) {
        chosen = m_DisabledPicture.IsSet() ? &m_DisabledPicture : &m_Picture;
    } else if (m_State == Hover && m_HovPicture.IsSet()) {
        chosen = &m_HovPicture;
    } else if (!m_Picture.IsSet()) {
        return;
    } else {
        chosen = m_State == Down && m_DownPicture.IsSet() ? &m_DownPicture : &m_Picture;
    }
    // Still needed for a disabled button that has only a hover picture, where the choice falls on
    // an unset Picture.
    if (!chosen->IsSet()) {
        return;
    }
    const QSize pictureSize = chosen->Size();
    int y = Round((height() - pictureSize.height()) / 2.0);
    int x = 0;
    if (m_HAlign == 0 || m_HAlign == 1) {
        x = m_BorderOffset;
    } else if (m_HAlign == 2) {
        const int captionWidth = QFontMetrics(CaptionFont()).size(Qt::TextShowMnemonic, m_Caption).width();
        // Leaves ImageOffset between picture and caption. With width 200, caption 60, both offsets
        // 10 and a 16-pixel picture, x is 104; the picture ends at 120 and the caption starts at
        // 130.
        x = width() - captionWidth - m_BorderOffset - m_ImageOffset - pictureSize.width();
    }
    // A separate down picture shows the press by itself, so the shift applies only when there is
    // none.
    if (m_State == Down && !m_DownPicture.IsSet()) {
        x += shift;
        y += shift;
    }
    const QRect target(QPoint(x, y), pictureSize);
    if (chosen->IsIcon()) {
        chosen->Icon().paint(&painter, target, Qt::AlignCenter, m_Enabled ? QIcon::Normal : QIcon::Disabled);
    } else {
        painter.drawImage(target.topLeft(), MaskedBitmap(chosen->Bitmap()));
    }
}

void CustomButton::PaintCaption(QPainter& painter, int shift) const {
    const QFont font = CaptionFont();
    const QSize text = QFontMetrics(font).size(Qt::TextShowMnemonic, m_Caption);
    int y = m_TextTopOffset + Round((height() - text.height()) / 2.0);
    int x = 0;
    // The picture's width is not counted here. With BorderOffset 10 and a 16-pixel picture on the
    // left, a TextLeftOffset of 26 starts the caption at 36, ten pixels past the picture. Right
    // alignment ignores TextLeftOffset.
    switch (m_HAlign) {
        case 0: x = m_TextLeftOffset + m_BorderOffset; break;
        case 1: x = Round((width() - text.width()) / 2.0) + m_TextLeftOffset; break;
        case 2: x = width() - text.width() - m_BorderOffset; break;
        default: break;
    }
    if (m_State == Down) {
        x += shift;
        y += shift;
    }
    painter.setFont(font);
    // The mnemonic flag must match the one used for measuring, or the "&" would count towards the
    // width of the box.
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic;
    const QRect box(QPoint(x, y), text);
    // ForeColor and HighlightColor play no part in disabled text; both its colours come from the
    // palette.
    if (!m_Enabled) {
        // The embossed look of disabled text: a light copy below right, a shadow on top.
        painter.setPen(palette().color(QPalette::Active, QPalette::Light));
        painter.drawText(box.translated(1, 1), flags, m_Caption);
        painter.setPen(palette().color(QPalette::Active, QPalette::Dark));
        painter.drawText(box, flags, m_Caption);
        return;
    }
    const bool hoverCaption = (m_Style & kStyleHoverCaption) != 0 && m_State == Hover;
    painter.setPen(Color(hoverCaption ? m_HighlightColor : m_ForeColor));
    painter.drawText(box, flags, m_Caption);
}

void CustomButton::PaintEdge(QPainter& painter, bool raised) const {
    const QRect all(0, 0, width(), height());
    const bool thin = (m_Style & kStyleThin) != 0;
    const EdgeLine& outer = raised ? kRaisedOuter : kSunkenOuter;
    const EdgeLine& inner = raised ? kRaisedInner : kSunkenInner;
    // The thin style puts the inner line on the outermost pixels; otherwise the outer line goes
    // there and the inner one sits a pixel further in.
    if (thin) {
        DrawEdgeLine(painter, all, inner, palette());
    } else {
        DrawEdgeLine(painter, all, outer, palette());
        DrawEdgeLine(painter, all.adjusted(1, 1, -1, -1), inner, palette());
    }
}

void CustomButton::PaintFocus(QPainter& painter) const {
    // Compose leaves a flat button without an edge in Normal, so focus supplies a raised one here.
    if ((m_Style & kStyleFlat) != 0 && m_State == Normal) {
        PaintEdge(painter, true);
    }
    if ((m_Style & kStyleNoFocusRect) == 0) {
        QPen pen(Qt::black, 1);
        pen.setDashPattern({1.0, 1.0});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel pen covers one pixel more than the rectangle's width, hence the extra 1. At
        // width 100 the rectangle is 93 wide and covers columns 3 to 96, leaving three free on
        // each side.
        painter.drawRect(QRect(kFocusInset, kFocusInset, width() - 2 * kFocusInset - 1,
                               height() - 2 * kFocusInset - 1));
    }
}
