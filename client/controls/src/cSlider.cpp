/*
 * Wraps a QSlider whose creation is put off until the orientation is known. ReadProperties sets
 * the orientation, calls CreateTrackbar and then applies the other properties; until then range,
 * value and tick spacing are only stored. Once the slider exists, their setters pass changes on to
 * it, and Value asks the slider, which the user may have moved, instead of the stored number.
 * InitProperties takes the same path with an empty bag.
 */
#include "orvane/controls/cSlider.h"

#include <QResizeEvent>
#include <QSlider>
#include <limits>

#include "zarno/ui/OleColor.h"
#include "zarno/ui/PropertyBag.h"

namespace {

// Min + 1 and Max - 1 without overflow at the ends of the integer range.
int OneAbove(int value) { return value == std::numeric_limits<int>::max() ? value : value + 1; }
int OneBelow(int value) { return value == std::numeric_limits<int>::min() ? value : value - 1; }

}  // namespace

cSlider::cSlider(QWidget* parent) : QWidget(parent) {
    // Without this the widget would not paint the Window colour that SetBackColor puts in its
    // palette.
    setAutoFillBackground(true);
    SetBackColor(kDefaultBackColor);
}

void cSlider::CreateTrackbar() {
    if (m_Trackbar != nullptr) {
        return;  // the trackbar is never re-created
    }
    m_Trackbar = new QSlider(m_Orientation == 0 ? Qt::Horizontal : Qt::Vertical, this);
    m_Trackbar->setObjectName(QStringLiteral("trackbar"));
    m_Trackbar->setTickPosition(QSlider::TicksBelow);
    m_Trackbar->setTickInterval(m_TickFrequency);
    SetRange(m_Min, m_Max);
    m_Trackbar->setGeometry(rect());
    m_Trackbar->show();
    // Clicks, keys and drags arrive as actions; the end of a drag as a release.
    connect(m_Trackbar, &QAbstractSlider::actionTriggered, this,
            [this](int) { emit Scroll(m_Trackbar->sliderPosition()); });
    // While an action is being signalled the slider's value is still the old one, so the handler
    // above sends the position. With tracking on, the QSlider default, the value is current by the
    // time of release.
    connect(m_Trackbar, &QAbstractSlider::sliderReleased, this, [this] { emit Scroll(m_Trackbar->value()); });
}

void cSlider::SetOrientation(int eOrientation) { m_Orientation = eOrientation; }

void cSlider::SetMin(int lMin) {
    if (lMin == m_Min) {
        return;
    }
    m_Min = lMin;
    // The new minimum wins and pushes the maximum up: with 0..10, a minimum of 20 gives 20..21.
    // SetMax mirrors this, so a maximum of -5 gives -6..-5.
    if (m_Max < m_Min) {
        m_Max = OneAbove(m_Min);
    }
    SetRange(m_Min, m_Max);
}

void cSlider::SetMax(int lMax) {
    if (lMax == m_Max) {
        return;
    }
    m_Max = lMax;
    if (m_Max < m_Min) {
        m_Min = OneBelow(m_Max);
    }
    SetRange(m_Min, m_Max);
}

void cSlider::SetRange(int lMin, int lMax) {
    if (m_Trackbar == nullptr) {
        return;
    }
    m_Trackbar->setMinimum(lMin);
    m_Trackbar->setMaximum(lMax);
}

int cSlider::Value() const { return m_Trackbar != nullptr ? m_Trackbar->value() : m_Value; }

void cSlider::SetValue(int lValue) {
    m_Value = lValue;
    if (m_Trackbar != nullptr) {
        m_Trackbar->setValue(lValue);
    }
}

void cSlider::SetTickFrequency(int vTickFrequency) {
    if (vTickFrequency < 1) {
        return;
    }
    m_TickFrequency = vTickFrequency;
    if (m_Trackbar != nullptr) {
        m_Trackbar->setTickInterval(vTickFrequency);
    }
}

void cSlider::SetBackColor(quint32 vColor) {
    m_BackColor = vColor;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, OleColorToQColor(vColor, palette));
    setPalette(palette);
    if (m_Trackbar != nullptr) {
        m_Trackbar->update();
    }
}

void cSlider::InitProperties() {
    PropertyBag empty;
    ReadProperties(empty);
}

void cSlider::ReadProperties(const PropertyBag& bag) {
    SetOrientation(bag.ReadInt("Orientation", kDefaultOrientation));
    CreateTrackbar();
    // The range goes in before the value because QSlider clamps to its current range: with 0..10
    // still set, a stored value of 50 would end as 10.
    SetMin(bag.ReadInt("Min", kDefaultMin));
    SetMax(bag.ReadInt("Max", kDefaultMax));
    SetValue(bag.ReadInt("Value", kDefaultValue));
    SetTickFrequency(bag.ReadInt("TickFrequency", kDefaultTickFrequency));
    SetBackColor(bag.ReadColor("BackColor", kDefaultBackColor));
}

void cSlider::WriteProperties(PropertyBag& bag) const {
    bag.Write("Orientation", m_Orientation);
    bag.Write("Min", m_Min);
    bag.Write("Max", m_Max);
    bag.Write("Value", Value());
    bag.Write("TickFrequency", m_TickFrequency);
    bag.Write("BackColor", m_BackColor);
}

void cSlider::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_Trackbar != nullptr) {
        m_Trackbar->setGeometry(0, 0, event->size().width(), event->size().height());
        m_Trackbar->update();
    }
}
