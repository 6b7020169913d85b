#pragma once

#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <vector>

#include "orvane/commdialogs/FormTimer.h"

// A clock of the test's own for the dialogs' timers: while it lives, every
// timer the dialogs make runs on it, and time moves only when the test
// advances it. Ticks come in the order of their due times; a tick's handler
// that changes its timer's interval starts the count afresh from that tick.
class VirtualClock {
public:
    VirtualClock()
    {
        m_Previous = commdialogs::FormTimer::SetMaker([this](QObject* parent) {
            return std::unique_ptr<commdialogs::FormTimer>(new ClockTimer(*this, parent));
        });
    }
    ~VirtualClock() { commdialogs::FormTimer::SetMaker(m_Previous); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    qint64 Now() const { return m_Now; }

    void Advance(qint64 milliseconds)
    {
        const qint64 end = m_Now + milliseconds;
        for (;;) {
            ClockTimer* next = nullptr;
            for (ClockTimer* timer : m_Timers) {
                if (timer->Running() && timer->m_Due <= end && (next == nullptr || timer->m_Due < next->m_Due)) {
                    next = timer;
                }
            }
            if (next == nullptr) {
                break;
            }
            m_Now = next->m_Due;
            next->m_Due = m_Now + next->Interval();
            emit next->Timer();
        }
        m_Now = end;
    }

private:
    class ClockTimer : public commdialogs::FormTimer {
    public:
        ClockTimer(VirtualClock& clock, QObject* parent) : FormTimer(parent), m_Clock(clock)
        {
            m_Clock.m_Timers.push_back(this);
        }
        ~ClockTimer() override { std::erase(m_Clock.m_Timers, this); }

        qint64 m_Due = 0;

    protected:
        void Restart() override { m_Due = m_Clock.m_Now + Interval(); }

    private:
        VirtualClock& m_Clock;
    };

    qint64 m_Now = 0;
    std::vector<ClockTimer*> m_Timers;
    commdialogs::FormTimer::Maker m_Previous;
};
