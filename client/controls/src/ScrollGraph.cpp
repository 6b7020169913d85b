#include "orvane/controls/ScrollGraph.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "zarno/ui/OleColor.h"
#include "zarno/ui/PropertyBag.h"

namespace {

constexpr int kMargin = 4;         // rows below the chart
constexpr int kSampleOffset = 5;   // samples go to column W - 5, four columns from the right edge
constexpr int kMinDisplaySide = 10;

bool IsInt16(int value) {
    return value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
}

QRgb ToPixel(quint32 color) { return RgbToQColor(color).rgb(); }

}  // namespace

ScrollGraph::ScrollGraph(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScrollGraph::Changed(const char* name, bool rebuild) {
    emit PropertyChanged(QString::fromLatin1(name));
    if (rebuild) {
        Rebuild();
    } else {
        update();
    }
}

void ScrollGraph::SetBackColor(quint32 color) {
    m_BackColor = color;
    Changed("BackColor", true);
}

void ScrollGraph::SetGridColor(quint32 color) {
    m_GridColor = color;
    Changed("GridColor", true);
}

void ScrollGraph::SetPenColor(quint32 color) {
    m_PenColor = color;
    Changed("PenColor", false);
}

void ScrollGraph::SetPen1Color(quint32 color) {
    m_Pen1Color = color;
    Changed("Pen1Color", false);
}

void ScrollGraph::SetShowGridLines(bool show) {
    m_ShowGridLines = show;
    Changed("ShowGridLines", true);
}

void ScrollGraph::SetGridWidth(int width) {
    if (width < 5 || width > 200) {
        return;
    }
    m_GridWidth = width;
    Changed("GridWidth", true);
}

void ScrollGraph::SetNumberOfLines(int lines) {
    if (lines != 1 && lines != 2) {
        return;
    }
    m_NumberOfLines = lines;
    Changed("NumberOfLines", false);
}

void ScrollGraph::SetPenWidth(int width) {
    if (width != 1 && width != 2) {
        return;
    }
    m_PenWidth = width;
    Changed("PenWidth", false);
}

void ScrollGraph::SetMinValue(int value) {
    if (!IsInt16(value) || value >= m_MaxValue) {
        return;
    }
    m_MinValue = value;
    Changed("MinValue", false);
}

void ScrollGraph::SetMaxValue(int value) {
    if (!IsInt16(value) || value <= m_MinValue) {
        return;
    }
    m_MaxValue = value;
    Changed("MaxValue", false);
}

void ScrollGraph::InitProperties() {
    PropertyBag empty;
    ReadProperties(empty);
}

void ScrollGraph::ReadProperties(const PropertyBag& bag) {
    m_Loading = true;
    SetBackColor(bag.ReadColor("BackColor", kDefaultBackColor));
    SetGridColor(bag.ReadColor("GridColor", kDefaultGridColor));
    SetPenColor(bag.ReadColor("PenColor", kDefaultPenColor));
    SetPen1Color(bag.ReadColor("Pen1Color", kDefaultPen1Color));
    SetShowGridLines(bag.ReadBool("ShowGridLines", kDefaultShowGridLines));
    SetGridWidth(bag.ReadInt("GridWidth", kDefaultGridWidth));
    SetNumberOfLines(bag.ReadInt("NumberOfLines", kDefaultNumberOfLines));
    SetPenWidth(bag.ReadInt("PenWidth", kDefaultPenWidth));
    // The range is taken as a pair: set one by one against the previous range,
    // a stored range such as 150..200 would lose its minimum.
    const int minValue = bag.ReadInt("MinValue", kDefaultMinValue);
    const int maxValue = bag.ReadInt("MaxValue", kDefaultMaxValue);
    if (IsInt16(minValue) && IsInt16(maxValue) && minValue < maxValue) {
        m_MinValue = std::numeric_limits<qint16>::min();
        m_MaxValue = std::numeric_limits<qint16>::max();
        SetMinValue(minValue);
        SetMaxValue(maxValue);
    }
    m_Loading = false;
    Rebuild();
}

void ScrollGraph::WriteProperties(PropertyBag& bag) const {
    bag.Write("BackColor", m_BackColor, kDefaultBackColor);
    bag.Write("GridColor", m_GridColor, kDefaultGridColor);
    bag.Write("PenColor", m_PenColor, kDefaultPenColor);
    bag.Write("Pen1Color", m_Pen1Color, kDefaultPen1Color);
    bag.Write("ShowGridLines", m_ShowGridLines, kDefaultShowGridLines);
    bag.Write("GridWidth", m_GridWidth, kDefaultGridWidth);
    bag.Write("NumberOfLines", m_NumberOfLines, kDefaultNumberOfLines);
    bag.Write("PenWidth", m_PenWidth, kDefaultPenWidth);
    bag.Write("MinValue", m_MinValue, kDefaultMinValue);
    bag.Write("MaxValue", m_MaxValue, kDefaultMaxValue);
}

void ScrollGraph::FillRect(int x, int y, int width, int height, quint32 color) {
    const QRect area = QRect(x, y, width, height).intersected(m_Surface.rect());
    if (area.isEmpty()) {
        return;
    }
    const QRgb pixel = ToPixel(color);
    for (int row = area.top(); row <= area.bottom(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(m_Surface.scanLine(row));
        std::fill(line + area.left(), line + area.right() + 1, pixel);
    }
}

void ScrollGraph::Rebuild() {
    if (m_Loading || m_DisplaySize.isEmpty()) {
        return;
    }
    const int width = m_DisplaySize.width();
    const int height = m_DisplaySize.height();
    const int chartHeight = height - kMargin;
    m_Surface = QImage(m_DisplaySize, QImage::Format_RGB32);
    // The margin rows below the chart show the background as well.
    m_Surface.fill(ToPixel(m_BackColor));
    if (m_ShowGridLines) {
        for (int y = chartHeight - 1; y >= 0; y -= m_GridWidth) {
            FillRect(0, y, width, 1, m_GridColor);
        }
        for (int x = m_GridWidth; x <= width - 1; x += m_GridWidth) {
            FillRect(x, 0, 1, chartHeight, m_GridColor);
        }
    }
    // Without grid lines the traces restart as well, so that Reset always
    // starts a fresh chart.
    m_Column = width % m_GridWidth;
    for (auto& trace : m_Traces) {
        trace.isNew = true;
    }
    update();
}

void ScrollGraph::SetNextValue(int vValue, int vValue1) {
    if (m_Surface.isNull()) {
        return;
    }
    const int width = m_Surface.width();
    const int chartHeight = m_Surface.height() - kMargin;
    const int column = width - kSampleOffset;

    // Scroll the chart one pixel to the left.
    for (int row = 0; row < chartHeight; ++row) {
        auto* line = reinterpret_cast<QRgb*>(m_Surface.scanLine(row));
        std::memmove(line, line + 1, static_cast<std::size_t>(width - 1) * sizeof(QRgb));
    }
    FillRect(column, 0, 1, chartHeight, m_BackColor);
    if (m_ShowGridLines) {
        for (int y = chartHeight - 1; y >= 0; y -= m_GridWidth) {
            FillRect(column, y, width - column, 1, m_GridColor);
        }
        // A vertical grid line every GridWidth samples, in phase with those
        // drawn at the last rebuild: the counter started at W mod GridWidth
        // and this sample is the (counter - W mod GridWidth + 1)th scroll.
        if ((m_Column + 1 - kSampleOffset) % m_GridWidth == 0) {
            FillRect(column, 0, 1, chartHeight, m_GridColor);
        }
    }
    DrawTrace(vValue, m_Traces[0], m_PenColor, chartHeight, column);
    if (m_NumberOfLines == 2) {
        DrawTrace(vValue1, m_Traces[1], m_Pen1Color, chartHeight, column);
    }
    update();
    ++m_Column;
}

void ScrollGraph::DrawTrace(int value, Trace& trace, quint32 color, int chartHeight, int column) {
    const int offset = std::clamp(value, m_MinValue, m_MaxValue) - m_MinValue;
    const double scaled =
        static_cast<double>(offset) / (m_MaxValue - m_MinValue) * (chartHeight - m_PenWidth) + 1.0;
    const int height = static_cast<int>(std::nearbyint(scaled));  // halves to even
    if (trace.isNew) {
        trace.isNew = false;
        trace.previousHeight = height;
    }
    // A one-pixel-wide segment from the previous point in the column to the
    // left to the new point: the upper half of the vertical run in the left
    // column, the rest in the sample column. A wider pen covers PenWidth
    // pixels to the left of and above each point.
    const int from = chartHeight - trace.previousHeight;
    const int to = chartHeight - height;
    const int split = from + (to - from) / 2;
    const int stretch = m_PenWidth - 1;
    auto stamp = [&](int x, int y1, int y2) {
        const int top = std::min(y1, y2);
        const int bottom = std::max(y1, y2);
        FillRect(x - stretch, top - stretch, m_PenWidth, bottom - top + m_PenWidth, color);
    };
    stamp(column - 1, from, split);
    stamp(column, split, to);
    trace.previousHeight = height;
}

void ScrollGraph::Redraw() { update(); }

void ScrollGraph::Reset() { Rebuild(); }

void ScrollGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), RgbToQColor(m_BackColor));
    if (!m_Surface.isNull()) {
        painter.drawImage(0, 0, m_Surface);
    }
}

void ScrollGraph::resizeEvent(QResizeEvent* event) {
    const QSize size = event->size();
    if (size.width() > kMinDisplaySide && size.height() > kMinDisplaySide) {
        m_DisplaySize = size;
        Rebuild();
    }
}
