#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace commdialogs {

// A window timer as the dialogs use it: an interval in milliseconds (0 stops
// it), an enabled flag and a tag naming the job of the next tick. Setting the
// interval or enabling the timer starts its count afresh. Made through Make,
// so that tests can run the dialogs on a clock of their own.
class FormTimer : public QObject {
    Q_OBJECT
public:
    using Maker = std::function<std::unique_ptr<FormTimer>(QObject* parent)>;

    // A timer from the registered maker, or one on the window thread's clock.
    static std::unique_ptr<FormTimer> Make(QObject* parent);
    // Replaces the maker (an empty one goes back to the window thread's
    // clock); returns the one it replaced.
    static Maker SetMaker(Maker maker);

    explicit FormTimer(QObject* parent = nullptr) : QObject(parent) {}

    int Interval() const { return m_Interval; }
    void SetInterval(int milliseconds);
    bool Enabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    // Ticks come while it is enabled with an interval above 0.
    bool Running() const { return m_Enabled && m_Interval > 0; }

    QString Tag;

signals:
    void Timer();

protected:
    // The interval or the enabled flag changed: the count starts again.
    virtual void Restart() = 0;

private:
    int m_Interval = 0;
    bool m_Enabled = false;
};

}  // namespace commdialogs
