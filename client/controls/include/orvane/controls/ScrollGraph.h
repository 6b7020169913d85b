#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class PropertyBag;

// The client's strip chart: every sample scrolls the picture one pixel to the
// left and draws one or two traces on a grid. The image itself is the history:
// it is drawn off screen and copied to the widget after every sample and on
// every paint. Colours are layout colour values used as plain RGB (0x00BBGGRR).
//
// A new control has the defaults below; a host that keeps a layout calls
// ReadProperties (or InitProperties for a newly placed control) before showing it.
class ScrollGraph : public QWidget {
    Q_OBJECT
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(quint32 GridColor READ GridColor WRITE SetGridColor)
    Q_PROPERTY(quint32 PenColor READ PenColor WRITE SetPenColor)
    Q_PROPERTY(quint32 Pen1Color READ Pen1Color WRITE SetPen1Color)
    Q_PROPERTY(bool ShowGridLines READ ShowGridLines WRITE SetShowGridLines)
    Q_PROPERTY(int GridWidth READ GridWidth WRITE SetGridWidth)
    Q_PROPERTY(int NumberOfLines READ NumberOfLines WRITE SetNumberOfLines)
    Q_PROPERTY(int PenWidth READ PenWidth WRITE SetPenWidth)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)

public:
    static constexpr quint32 kDefaultBackColor = 0x000000;
    static constexpr quint32 kDefaultGridColor = 0x008000;  // RGB(0, 128, 0)
    static constexpr quint32 kDefaultPenColor = 0x0000FF;   // RGB(255, 0, 0)
    static constexpr quint32 kDefaultPen1Color = 0xFF0000;  // RGB(0, 0, 255)
    static constexpr bool kDefaultShowGridLines = true;
    static constexpr int kDefaultGridWidth = 25;
    static constexpr int kDefaultNumberOfLines = 1;
    static constexpr int kDefaultPenWidth = 1;
    static constexpr int kDefaultMinValue = 0;
    static constexpr int kDefaultMaxValue = 100;

    explicit ScrollGraph(QWidget* parent = nullptr);

    // Setters ignore values outside the accepted ranges: GridWidth 5..200,
    // NumberOfLines and PenWidth 1 or 2, MinValue below MaxValue and MaxValue
    // above MinValue (both 16-bit).
    quint32 BackColor() const { return m_BackColor; }
    void SetBackColor(quint32 color);
    quint32 GridColor() const { return m_GridColor; }
    void SetGridColor(quint32 color);
    quint32 PenColor() const { return m_PenColor; }
    void SetPenColor(quint32 color);
    quint32 Pen1Color() const { return m_Pen1Color; }
    void SetPen1Color(quint32 color);
    bool ShowGridLines() const { return m_ShowGridLines; }
    void SetShowGridLines(bool show);
    int GridWidth() const { return m_GridWidth; }
    void SetGridWidth(int width);
    int NumberOfLines() const { return m_NumberOfLines; }
    void SetNumberOfLines(int lines);
    int PenWidth() const { return m_PenWidth; }
    void SetPenWidth(int width);
    int MinValue() const { return m_MinValue; }
    void SetMinValue(int value);
    int MaxValue() const { return m_MaxValue; }
    void SetMaxValue(int value);

    // Adds one sample to each trace (vValue1 only with two lines), scrolls the
    // chart by one pixel and shows it. Values outside the range are drawn at
    // the nearest end of the scale.
    void SetNextValue(int vValue, int vValue1);
    // Clears the traces: background and grid only.
    void Reset();
    // Copies the off-screen image to the screen.
    void Redraw();

    // Layout support: defaults for a new control, or the stored values.
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

signals:
    // An accepted property change, for the host's layout.
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Trace {
        int previousHeight = 0;
        bool isNew = true;
    };

    void Changed(const char* name, bool rebuild);
    void Rebuild();
    void DrawTrace(int value, Trace& trace, quint32 color, int chartHeight, int column);
    void FillRect(int x, int y, int width, int height, quint32 color);

    quint32 m_BackColor = kDefaultBackColor;
    quint32 m_GridColor = kDefaultGridColor;
    quint32 m_PenColor = kDefaultPenColor;
    quint32 m_Pen1Color = kDefaultPen1Color;
    bool m_ShowGridLines = kDefaultShowGridLines;
    int m_GridWidth = kDefaultGridWidth;
    int m_NumberOfLines = kDefaultNumberOfLines;
    int m_PenWidth = kDefaultPenWidth;
    int m_MinValue = kDefaultMinValue;
    int m_MaxValue = kDefaultMaxValue;

    QImage m_Surface;       // the off-screen chart, the size of the display area
    QSize m_DisplaySize;    // follows the widget only while both sides exceed 10 pixels
    qint64 m_Column = 0;    // phase of the vertical grid lines
    Trace m_Traces[2];
    bool m_Loading = false;
};
