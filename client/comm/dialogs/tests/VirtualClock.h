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
        previous_ = commdialogs::FormTimer::SetMaker([this](QObject* parent) {
            return std::unique_ptr<commdialogs::FormTimer>(new ClockTimer(*this, parent));
        });
    }
    ~VirtualClock() { commdialogs::FormTimer::SetMaker(previous_); }
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    qint64 Now() const { return now_; }

    void Advance(qint64 milliseconds)
    {
        const qint64 end = now_ + milliseconds;
        for (;;) {
            ClockTimer* next = nullptr;
            for (ClockTimer* timer : timers_) {
                if (timer->Running() && timer->due_ <= end && (next == nullptr || timer->due_ < next->due_)) {
                    next = timer;
                }
            }
            if (next == nullptr) {
                break;
            }
            now_ = next->due_;
            next->due_ = now_ + next->Interval();
            emit next->Timer();
        }
        now_ = end;
    }

private:
    class ClockTimer : public commdialogs::FormTimer {
    public:
        ClockTimer(VirtualClock& clock, QObject* parent) : FormTimer(parent), clock_(clock)
        {
            clock_.timers_.push_back(this);
        }
        ~ClockTimer() override { std::erase(clock_.timers_, this); }

        qint64 due_ = 0;

    protected:
        void Restart() override { due_ = clock_.now_ + Interval(); }

    private:
        VirtualClock& clock_;
    };

    qint64 now_ = 0;
    std::vector<ClockTimer*> timers_;
    commdialogs::FormTimer::Maker previous_;
};
