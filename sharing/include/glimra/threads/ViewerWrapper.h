#pragma once

#include "ctl/Thread.h"

namespace glimra {

class DisplayInterface;
class ViewerWork;

// The viewer thread of a viewing run: hosts the main display threads and
// relays to them the news that bytes have arrived.
class ViewerWrapper : public ctl::Thread {
public:
    explicit ViewerWrapper(DisplayInterface& display);

protected:
    void OnStart() override;
    void Run() override;
    void OnStop() override;

private:
    void RunLoop(ViewerWork& work);

    DisplayInterface& display_;
};

}  // namespace glimra
