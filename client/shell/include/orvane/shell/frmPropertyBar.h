#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

// The strip across the top of the main window's document area: the chosen
// page's picture and name, and a clock at its right end. It is 600 twips high
// and always sits at the top left of the document area; the main window sets
// its width and its page.
class frmPropertyBar : public QWidget {
    Q_OBJECT
public:
    explicit frmPropertyBar(QWidget* parent = nullptr);

    // "mmm dd yyyy hh:mm AMPM" in the default locale: the month's short name,
    // the day with two digits, the year, the hour of the 12-hour clock and
    // the minutes with two digits, and the morning or afternoon designator.
    static QString ClockText(const QDateTime& time);

    // Where the clock reads the present time; the local time unless a test
    // fixes it. Updates the clock at once.
    void SetClock(std::function<QDateTime()> clock);
    // One tick of ctrlClock.
    void UpdateClock();

    QLabel* imgSelection;
    QLabel* lblSelection;
    QLabel* ctrlTime;
    QTimer* ctrlClock;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Place();

    std::function<QDateTime()> m_Clock;
};
