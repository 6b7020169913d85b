/*
 * Drives the dialogs' timers: each setter stores its value and calls Restart, which the default
 * timer turns into a fresh start or a stop of its QTimer.
 */
#include "orvane/commdialogs/FormTimer.h"

#include <QTimer>

namespace commdialogs {

namespace {

class WindowTimer : public FormTimer {
public:
    explicit WindowTimer(QObject* parent) : FormTimer(parent)
    {
        connect(&m_Timer, &QTimer::timeout, this, &FormTimer::Timer);
    }

protected:
    void Restart() override
    {
        // start() on a running QTimer begins the count again, so setting even the same interval
        // puts off the next tick.
        if (Running()) {
            m_Timer.start(Interval());
        } else {
            m_Timer.stop();
        }
    }

private:
    QTimer m_Timer;
};

FormTimer::Maker& RegisteredMaker()
{
    static FormTimer::Maker maker;
    return maker;
}

}  // namespace

std::unique_ptr<FormTimer> FormTimer::Make(QObject* parent)
{
    if (const auto& maker = RegisteredMaker()) {
        return maker(parent);
    }
    // The holder's unique_ptr must let go before the parent deletes its children, or the timer
    // would be deleted twice.
    return std::make_unique<WindowTimer>(parent);
}

FormTimer::Maker FormTimer::SetMaker(Maker maker)
{
    return std::exchange(RegisteredMaker(), std::move(maker));
}

void FormTimer::SetInterval(int milliseconds)
{
    m_Interval = milliseconds < 0 ? 0 : milliseconds;
    Restart();
}

void FormTimer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    Restart();
}

}  // namespace commdialogs
