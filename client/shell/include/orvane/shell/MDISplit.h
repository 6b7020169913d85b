#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <climits>

class QRubberBand;

// Makes the inner edge of a pane docked in a frame draggable, so that the
// pane's extent stays between MinSize and MaxSize and the frame's document
// area (its child named "MDIClient") keeps at least SplitSize pixels. The
// pane says where it is docked through its property "Align" (1 top, 2
// bottom, 3 left, 4 right), read at Attach.
//
// FullDrag (the default) resizes the pane live while the edge is dragged;
// without it a checkered bar follows the mouse and the pane takes the bar's
// place when the button is released or the frame loses the activation.
class MDISplit : public QObject {
    Q_OBJECT
public:
    enum Alignment { AlignNone = 0, AlignTop = 1, AlignBottom = 2, AlignLeft = 3, AlignRight = 4 };
    // Hit codes of the strip: the sizing border it stands for.
    enum HitCode { HitNone = 0, HitLeft = 10, HitRight = 11, HitTop = 12, HitBottom = 15 };

    explicit MDISplit(QObject* parent = nullptr);
    ~MDISplit() override;

    bool FullDrag() const { return m_FullDrag; }
    // A change while attached attaches again in the new mode.
    void SetFullDrag(bool fullDrag);
    int SplitSize() const { return m_SplitSize; }
    void SetSplitSize(int pixels) { m_SplitSize = pixels; }
    int MinSize() const { return m_MinSize; }
    void SetMinSize(int pixels) { m_MinSize = pixels; }
    int MaxSize() const { return m_MaxSize; }
    void SetMaxSize(int pixels) { m_MaxSize = pixels; }

    void Attach(QWidget* pane);
    void Detach();
    QWidget* Pane() const { return m_Pane; }
    int PaneAlignment() const { return m_Alignment; }

    // The sizing border that a point of the pane (its own coordinates) lies
    // on: the strip of SplitSize along the inner edge, HitNone elsewhere.
    int HitTest(const QPoint& position) const;
    // The extent a drag to `proposed` gives the pane: within MinSize and
    // MaxSize, and the present extent when the document area would be left
    // narrower than SplitSize.
    int LimitExtent(int proposed) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Install();
    bool Horizontal() const { return m_Alignment == AlignLeft || m_Alignment == AlignRight; }
    int Extent() const;
    void SetExtent(int extent);
    // The pane's extent for a mouse position along the drag axis (parent
    // coordinates).
    int ExtentAt(const QPoint& parentPosition) const;
    void PlaceBar(int extent);
    void EndOutline(bool apply);

    bool m_FullDrag = true;
    int m_SplitSize = 4;
    int m_MinSize = 16;
    int m_MaxSize = INT_MAX;
    QPointer<QWidget> m_Pane;
    QPointer<QWidget> m_Parent;
    int m_Alignment = AlignNone;
    // While dragging: the pane's extent and the mouse position (parent
    // coordinates) at the press, and the bar's extent in outline mode.
    bool m_Dragging = false;
    int m_StartExtent = 0;
    QPoint m_StartPosition;
    int m_BarExtent = 0;
    QRubberBand* m_Bar = nullptr;
};
