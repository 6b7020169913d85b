#include "renewick/window/MessageQueuePump.h"

#include "platform/msgloop/MessageLoop.h"

namespace msgloop = platform::msgloop;

MessageQueuePump::MessageQueuePump(QObject* parent)
    : QObject(parent), notifier_(msgloop::QueueFd(), QSocketNotifier::Read)
{
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
}

void MessageQueuePump::Drain()
{
    // A handler that runs a nested Qt loop must not enter the drain again.
    notifier_.setEnabled(false);
    msgloop::Message message;
    while (msgloop::PeekMessage(message)) {
        if (message.message != msgloop::WM_QUIT)
            msgloop::DispatchMessage(message);
    }
    notifier_.setEnabled(true);
}
