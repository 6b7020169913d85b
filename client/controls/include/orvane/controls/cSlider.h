#pragma once

#include <QString>
#include <QWidget>

class PropertyBag;
class QSlider;

// The client's slider: a container whose only child is a toolkit slider (the
// "trackbar") filling it. It forwards range, position and tick spacing to the
// trackbar and turns every scroll action of the user into one event, Scroll.
//
// The trackbar is created once, by InitProperties (a newly placed control) or
// ReadProperties (a stored one, after its Orientation is read); until then the
// settings are only stored and Value answers the stored value.
class cSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Orientation READ Orientation WRITE SetOrientation)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int TickFrequency READ TickFrequency WRITE SetTickFrequency)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)

public:
    static constexpr int kDefaultOrientation = 0;
    static constexpr int kDefaultMin = 1;
    static constexpr int kDefaultMax = 100;
    static constexpr int kDefaultValue = 1;
    static constexpr int kDefaultTickFrequency = 5;
    static constexpr quint32 kDefaultBackColor = 0x80000000;  // system scroll-bar colour

    explicit cSlider(QWidget* parent = nullptr);

    // 0 horizontal, any other value vertical; takes effect only when the
    // trackbar is created.
    int Orientation() const { return m_Orientation; }
    void SetOrientation(int eOrientation);

    // Setting Min above Max moves Max to Min + 1; setting Max below Min moves
    // Min to Max - 1. Setting either to its present value does nothing.
    int Min() const { return m_Min; }
    void SetMin(int lMin);
    int Max() const { return m_Max; }
    void SetMax(int lMax);
    // Sets the trackbar's range only; Min and Max keep their values.
    void SetRange(int lMin, int lMax);

    // The trackbar's position (kept inside its range by the trackbar), or the
    // stored value while there is no trackbar.
    int Value() const;
    void SetValue(int lValue);

    // Values below 1 are ignored.
    int TickFrequency() const { return m_TickFrequency; }
    void SetTickFrequency(int vTickFrequency);

    quint32 BackColor() const { return m_BackColor; }
    void SetBackColor(quint32 vColor);

    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

    // The toolkit slider, null until it is created.
    QSlider* Trackbar() const { return m_Trackbar; }

signals:
    // Every scroll action of the trackbar, with its position.
    void Scroll(int lPos);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateTrackbar();

    QSlider* m_Trackbar = nullptr;
    int m_Orientation = kDefaultOrientation;
    int m_Min = kDefaultMin;
    int m_Max = kDefaultMax;
    int m_Value = kDefaultValue;
    int m_TickFrequency = kDefaultTickFrequency;
    quint32 m_BackColor = kDefaultBackColor;
};
