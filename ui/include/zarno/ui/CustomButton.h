#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <QVariant>
#include <QWidget>

#include "zarno/ui/Picture.h"

class PropertyBag;

// The client's own push button, painted completely by itself: background
// (colour, tiled texture, the host's pixels under it, or the highlight colour),
// a picture per state, the caption with its access key, a raised or sunken edge
// and a focus mark. It reports hover, leave, press, release and click. With
// Style 128 it is a toggle button (the video panes' play/pause buttons).
//
// Colours are layout colour values (0x00BBGGRR or 0x80000000 + a system colour
// number, taken from the control's palette).
class CustomButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Style READ Style WRITE SetStyle)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(int ImageOffset READ ImageOffset WRITE SetImageOffset)
    Q_PROPERTY(int BorderOffset READ BorderOffset WRITE SetBorderOffset)
    Q_PROPERTY(int HAlign READ HAlign WRITE SetHAlign)
    Q_PROPERTY(bool GrabBG READ GrabBG WRITE SetGrabBG)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(quint32 HighlightColor READ HighlightColor WRITE SetHighlightColor)
    Q_PROPERTY(int TextLeftOffset READ TextLeftOffset WRITE SetTextLeftOffset)
    Q_PROPERTY(int TextTopOffset READ TextTopOffset WRITE SetTextTopOffset)
    Q_PROPERTY(bool CheckStatus READ CheckStatus WRITE SetCheckStatus)

public:
    enum State { Normal = 0, Hover = 1, Down = 2 };

    // Style bits; they add up.
    static constexpr int kStyleFlat = 1;           // no edge while Normal
    static constexpr int kStyleThin = 2;           // inner edge only, press shift 1
    static constexpr int kStyleHoverCaption = 8;   // caption in HighlightColor while hovered
    static constexpr int kStyleNoEdge = 16;        // no edge in any state
    static constexpr int kStyleNoFocusRect = 32;   // no dotted focus rectangle
    static constexpr int kStyleHoverFill = 64;     // HighlightColor background while hovered
    static constexpr int kStyleToggle = 128;       // press flips Normal and Down

    static constexpr int kDefaultStyle = 2;
    static constexpr int kDefaultImageOffset = 10;
    static constexpr int kDefaultBorderOffset = 10;
    static constexpr int kDefaultHAlign = 0;
    static constexpr quint32 kDefaultForeColor = 0x80000007;       // system menu text
    static constexpr quint32 kDefaultBackColor = 0x8000000F;       // system button face
    static constexpr quint32 kDefaultHighlightColor = 0x8000000D;  // system highlight

    explicit CustomButton(QWidget* parent = nullptr);

    // "&" marks the access key (shown underlined), "&&" is a literal "&".
    QString Caption() const { return m_Caption; }
    void SetCaption(const QString& caption);
    int Style() const { return m_Style; }
    void SetStyle(int style);
    const ::Picture& Picture() const { return m_Picture; }
    void SetPicture(const ::Picture& picture);
    const ::Picture& HovPicture() const { return m_HovPicture; }
    void SetHovPicture(const ::Picture& picture);
    const ::Picture& DownPicture() const { return m_DownPicture; }
    void SetDownPicture(const ::Picture& picture);
    const ::Picture& DisabledPicture() const { return m_DisabledPicture; }
    void SetDisabledPicture(const ::Picture& picture);
    const ::Picture& BGPicture() const { return m_BGPicture; }
    void SetBGPicture(const ::Picture& picture);
    QFont Font() const { return m_Font; }
    void SetFont(const QFont& font);
    // The pixel offsets are 16-bit values; others are refused.
    int ImageOffset() const { return m_ImageOffset; }
    void SetImageOffset(int offset);
    int BorderOffset() const { return m_BorderOffset; }
    void SetBorderOffset(int offset);
    // 0 left, 1 centred, 2 right; other values put picture and caption at x = 0.
    int HAlign() const { return m_HAlign; }
    void SetHAlign(int align);
    bool GrabBG() const { return m_GrabBG; }
    void SetGrabBG(bool grab);
    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    quint32 ForeColor() const { return m_ForeColor; }
    void SetForeColor(quint32 color);
    quint32 BackColor() const { return m_BackColor; }
    void SetBackColor(quint32 color);
    quint32 HighlightColor() const { return m_HighlightColor; }
    void SetHighlightColor(quint32 color);
    int TextLeftOffset() const { return m_TextLeftOffset; }
    void SetTextLeftOffset(int offset);
    int TextTopOffset() const { return m_TextTopOffset; }
    void SetTextTopOffset(int offset);

    State ButtonState() const { return m_State; }
    bool HasFocusMark() const { return m_HasFocus; }
    // Sets or clears the focus mark and repaints.
    void SetFocusManual(bool focus);
    // True while Down; writing True sets Down, False sets Normal.
    bool CheckStatus() const { return m_State == Down; }
    void SetCheckStatus(bool down);
    QVariant Tag() const { return m_Tag; }
    void SetTag(const QVariant& tag) { m_Tag = tag; }
    void Refresh();

    // Layout support: defaults for a new control (its caption is its object
    // name), or the stored values, which are taken without repainting.
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // The button's image as it paints it now.
    QImage Compose() const;

signals:
    void Click();
    void MouseLeave();
    // Button: 1 left, 2 right, 4 middle (held buttons for MouseMove); Shift: 1
    // Shift, 2 Ctrl, 4 Alt; X and Y in pixels.
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool IsToggle() const { return (m_Style & kStyleToggle) != 0; }
    bool IsInside(const QPointF& position) const;
    void SetState(State state);
    void Changed(const char* name);
    void PointerLeft();
    QColor Color(quint32 value) const;
    int PressShift() const;
    void PaintBackground(QPainter& painter, int shift) const;
    void PaintPicture(QPainter& painter, int shift) const;
    void PaintCaption(QPainter& painter, int shift) const;
    void PaintEdge(QPainter& painter, bool raised) const;
    void PaintFocus(QPainter& painter) const;
    QFont CaptionFont() const;

    QString m_Caption;
    int m_Style = kDefaultStyle;
    ::Picture m_Picture;
    ::Picture m_HovPicture;
    ::Picture m_DownPicture;
    ::Picture m_DisabledPicture;
    ::Picture m_BGPicture;
    QFont m_Font;
    int m_ImageOffset = kDefaultImageOffset;
    int m_BorderOffset = kDefaultBorderOffset;
    int m_HAlign = kDefaultHAlign;
    bool m_GrabBG = false;
    bool m_Enabled = true;
    quint32 m_ForeColor = kDefaultForeColor;
    quint32 m_BackColor = kDefaultBackColor;
    quint32 m_HighlightColor = kDefaultHighlightColor;
    int m_TextLeftOffset = 0;
    int m_TextTopOffset = 0;
    QVariant m_Tag;

    State m_State = Normal;
    bool m_HasFocus = false;
    bool m_Captured = false;  // the pointer is being followed after entering or pressing
};
