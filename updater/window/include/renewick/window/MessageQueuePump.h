#pragma once

#include <QObject>
#include <QSocketNotifier>

// Lets the Qt event loop run the thread's platform::msgloop queue as well: the
// updater library's hidden window gets its messages (and so fires its events)
// whenever the queue's descriptor is readable, on this thread. Make it on the
// thread whose queue it serves, before the first message is posted there.
class MessageQueuePump : public QObject {
public:
    explicit MessageQueuePump(QObject* parent = nullptr);

    // Dispatches every message waiting now. A WM_QUIT posted to this thread is
    // dropped: the Qt loop decides when the program ends.
    void Drain();

private:
    QSocketNotifier notifier_;
};
