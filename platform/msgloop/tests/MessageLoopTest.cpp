/*
 * Drives the message loop through its public calls: posts, timers and watched descriptors feed the
 * calling thread's queue, and PeekMessage, GetMessage or RunMessageLoop take from it. Cases that
 * run on one thread share that thread's queue, so each has to leave it without messages, timers or
 * watches for the next. Other threads appear as senders, as a worker with a queue of its own or as
 * a caller to be refused, and are joined before their case ends.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/msgloop/MessageLoop.h"

using namespace platform::msgloop;

namespace {

// Numbers above WM_USER keep the cases' own messages apart from WM_TIMER and WM_QUIT.
constexpr std::uint32_t kData = WM_USER + 1;
constexpr std::uint32_t kDone = WM_USER + 2;

// The zero timeout makes this a look at the present state, not a wait. poll also returns 1 for an
// error or hang-up alone, hence the test of revents.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

}  // namespace

TEST(MessageLoop, MessagesFromSeveralThreadsArriveInPostingOrderPerSender) {
    constexpr int kSenders = 4;
    constexpr int kEach = 2000;
    // Needs no lock though four threads post: the procedure fills it from DispatchMessage, on the
    // same thread that reads it after the loop.
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> received;
    Window window([&](const Message& m) {
        if (m.message == kData) {
            received.emplace_back(m.wParam, m.lParam);
        }
        return std::intptr_t{0};
    });

    std::atomic<int> finished{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEach; ++i) {
                // A sender moves on to i + 1 only once i is queued, so a full queue delays it but
                // leaves no gap in its numbers.
                while (!PostMessage(window.handle(), kData, s, i)) {
                    std::this_thread::yield();  // queue full: the loop is behind
                }
            }
            if (++finished == kSenders) {
                PostMessage(window.handle(), kDone, 0, 0);
            }
        });
    }
    Message m;
    while (GetMessage(m)) {
        DispatchMessage(m);
        // kDone is posted after the last data message of every sender, so leaving the loop here
        // leaves no data behind.
        if (m.message == kDone) {
            break;
        }
    }
    for (auto& t : senders) {
        t.join();
    }

    ASSERT_EQ(received.size(), std::size_t{kSenders * kEach});
    // next[s] is the number expected from sender s. Senders may interleave freely, but 0, 1, 3
    // from one of them fails at 3, where 2 is expected.
    std::vector<std::intptr_t> next(kSenders, 0);
    for (auto [sender, seq] : received) {
        ASSERT_EQ(seq, next[sender]) << "sender " << sender;
        ++next[sender];
    }
}

TEST(MessageLoop, ProcedureRunsOnTheOwningThreadAndThreadMessagesAreNotDispatched) {
    ThreadId owner = CurrentThreadId();
    ThreadId seenOn = 0;
    int calls = 0;
    Window window([&](const Message&) {
        seenOn = CurrentThreadId();
        ++calls;
        return std::intptr_t{7};
    });
    // Joined before the next post, so that the window's message is certain to be the first in the
    // queue.
    std::thread([&] { ASSERT_TRUE(PostMessage(window.handle(), kData, 0, 0)); }).join();
    ASSERT_TRUE(PostMessage(0, kData, 0, 0));  // thread message to ourselves

    Message m;
    ASSERT_TRUE(PeekMessage(m));
    EXPECT_EQ(m.window, window.handle());
    EXPECT_EQ(DispatchMessage(m), 7);
    ASSERT_TRUE(PeekMessage(m));
    EXPECT_EQ(m.window, 0u);
    // A thread message has no window whose procedure could take it: the result is 0 and calls
    // stays at 1.
    EXPECT_EQ(DispatchMessage(m), 0);
    EXPECT_FALSE(PeekMessage(m));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenOn, owner);
}

TEST(MessageLoop, DestroyedWindowRefusesPostsAndHandsBackWhatWasQueued) {
    // Declared before the window, whose destructor still writes here through the discard callback.
    std::vector<std::intptr_t> discarded;
    WindowHandle handle;
    {
        Window window([](const Message&) { return std::intptr_t{0}; },
                      [&](const Message& m) { discarded.push_back(m.lParam); });
        handle = window.handle();
        ASSERT_TRUE(PostMessage(handle, kData, 0, 11));
        ASSERT_TRUE(PostMessage(0, kData, 0, 99));  // not the window's: stays
        ASSERT_TRUE(PostMessage(handle, kData, 0, 12));
        ASSERT_TRUE(SetTimer(handle, 1, 10));
    }
    // The destructor purges by handle, so 11 and 12 come back in posting order, while 99 waits for
    // the PeekMessage below.
    EXPECT_EQ(discarded, (std::vector<std::intptr_t>{11, 12}));
    EXPECT_FALSE(PostMessage(handle, kData, 0, 13));
    // The timer went with its window, so there is nothing left to kill.
    EXPECT_FALSE(KillTimer(handle, 1));

    Message m;
    ASSERT_TRUE(PeekMessage(m));
    EXPECT_EQ(m.lParam, 99);
    EXPECT_FALSE(PeekMessage(m));
}

TEST(MessageLoop, ThreadMessagesNeedALivingQueue) {
    std::promise<ThreadId> started;
    std::promise<void> release;
    std::promise<std::vector<std::intptr_t>> got;
    std::thread worker([&] {
        QueueFd();  // makes the queue
        started.set_value(CurrentThreadId());
        // Holds the worker back until all three posts are queued, so that they must wait in a
        // queue nobody is reading yet.
        release.get_future().wait();
        std::vector<std::intptr_t> values;
        Message m;
        while (GetMessage(m)) {
            values.push_back(m.lParam);
        }
        // GetMessage returned false for WM_QUIT but still filled in the message; its wParam, 5,
        // ends the list.
        values.push_back(static_cast<std::intptr_t>(m.wParam));
        got.set_value(values);
    });
    ThreadId id = started.get_future().get();
    EXPECT_TRUE(PostThreadMessage(id, kData, 0, 1));
    EXPECT_TRUE(PostThreadMessage(id, kData, 0, 2));
    EXPECT_TRUE(PostThreadMessage(id, WM_QUIT, 5, 0));
    release.set_value();
    EXPECT_EQ(got.get_future().get(), (std::vector<std::intptr_t>{1, 2, 5}));
    worker.join();
    // The queue ended with its thread. Id 0 is refused as well: unlike window 0 in PostMessage, it
    // does not stand for the caller.
    EXPECT_FALSE(PostThreadMessage(id, kData, 0, 3));
    EXPECT_FALSE(PostThreadMessage(0, kData, 0, 3));
}

TEST(MessageLoop, QuitComesAfterWhatWasPostedBefore) {
    PostMessage(0, kData, 0, 1);
    PostQuitMessage(3);
    Message m;
    ASSERT_TRUE(GetMessage(m));
    EXPECT_EQ(m.lParam, 1);
    // The quit request ends the loop only when the earlier message is out, and brings its exit
    // code in wParam.
    EXPECT_FALSE(GetMessage(m));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3u);
}

TEST(MessageLoop, TimersFireUntilKilledAndYieldToPostedMessages) {
    int ticks = 0;
    int posted = 0;
    // Declared ahead of the window so that the procedure can reach the handle through it; the
    // pointer is set before the loop first calls the procedure.
    std::unique_ptr<Window> window;
    window = std::make_unique<Window>([&](const Message& m) {
        if (m.message == WM_TIMER) {
            EXPECT_EQ(m.wParam, 42u);
            // A message posted now is taken before the next tick.
            EXPECT_EQ(posted, ticks);
            // Ticks 1 and 2 each post a message and tick 3 stops, so posted is 0, 1 and 2 on entry
            // to the three ticks and ends at 2.
            if (++ticks == 3) {
                EXPECT_TRUE(KillTimer(window->handle(), 42));
                PostQuitMessage(0);
            } else {
                PostMessage(window->handle(), kData, 0, 0);
            }
        } else if (m.message == kData) {
            ++posted;
        }
        return std::intptr_t{0};
    });
    ASSERT_TRUE(SetTimer(window->handle(), 42, 1));
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(posted, 2);
    EXPECT_FALSE(KillTimer(window->handle(), 42));
}

TEST(MessageLoop, TimersOfAnotherThreadsWindowAreRefused) {
    Window window([](const Message&) { return std::intptr_t{0}; });
    std::thread([&] {
        EXPECT_FALSE(SetTimer(window.handle(), 1, 10));
        EXPECT_FALSE(KillTimer(window.handle(), 1));
    }).join();
}

TEST(MessageLoop, ThreadTimerComesAsAThreadMessage) {
    ASSERT_TRUE(SetTimer(0, 9, 10));
    Message m;
    ASSERT_TRUE(GetMessage(m));
    EXPECT_EQ(m.window, 0u);
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 9u);
    // The timer belongs to the thread, not to a window that would take it along, so left alive it
    // would tick into later cases.
    EXPECT_TRUE(KillTimer(0, 9));
}

TEST(MessageLoop, WatchedDescriptorRunsItsHandlerOnTheLoopThread) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ThreadId loop = CurrentThreadId();
    std::string got;
    // watch is captured by reference because its value exists only after AddWatch returns; the
    // handler first runs later, inside RunMessageLoop.
    WatchId watch = AddWatch(fds[0], POLLIN, [&](std::uint32_t events) {
        EXPECT_TRUE(events & POLLIN);
        EXPECT_EQ(CurrentThreadId(), loop);
        char c;
        // Takes one byte a call. If the writer has already put in all three, the other two arrive
        // only if a descriptor with unread data is reported again.
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
        got += c;
        if (c == '.') {
            // A handler may remove its own watch while it runs; the second RemoveWatch, after the
            // loop, then finds nothing.
            EXPECT_TRUE(RemoveWatch(watch));
            PostQuitMessage(0);
        }
    });
    ASSERT_NE(watch, 0u);
    std::thread writer([&] {
        for (char c : std::string("ab.")) {
            ASSERT_EQ(::write(fds[1], &c, 1), 1);
        }
    });
    RunMessageLoop();
    writer.join();
    EXPECT_EQ(got, "ab.");
    EXPECT_FALSE(RemoveWatch(watch));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(MessageLoop, QueueDescriptorIsReadableExactlyWhileThereIsWork) {
    int fd = QueueFd();
    EXPECT_FALSE(Readable(fd));
    ThreadId me = CurrentThreadId();
    // Posting from another thread checks that the descriptor wakes the owner across threads; the
    // join makes sure that the post is done before the look.
    std::thread([&] { PostThreadMessage(me, kData, 0, 1); }).join();
    EXPECT_TRUE(Readable(fd));
    Message m;
    ASSERT_TRUE(PeekMessage(m));
    // Taking the last message has to clear the signal, or an outer poll loop would spin on an
    // empty queue.
    EXPECT_FALSE(Readable(fd));
    EXPECT_FALSE(PeekMessage(m));
}

TEST(MessageLoop, FullQueueRefusesPosts) {
    for (std::size_t i = 0; i < kQueueLimit; ++i) {
        ASSERT_TRUE(PostMessage(0, kData, 0, 0));
    }
    EXPECT_FALSE(PostMessage(0, kData, 0, 0));
    Message m;
    ASSERT_TRUE(PeekMessage(m));
    // One message taken frees one place, so the queue is full again and the drain below counts
    // kQueueLimit.
    EXPECT_TRUE(PostMessage(0, kData, 0, 0));
    // The queue is this thread's for the whole program: the cases after this
    // one find it empty again.
    std::size_t left = 0;
    while (PeekMessage(m)) {
        ++left;
    }
    EXPECT_EQ(left, kQueueLimit);
}

TEST(MessageLoop, AFloodOfMessagesDoesNotStarveWatchedDescriptors) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The byte is in the pipe before the first message is posted, so the watch is ready during the
    // whole flood.
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    int takenBeforeWatch = -1;
    int taken = 0;
    WatchId watch = AddWatch(fds[0], POLLIN, [&](std::uint32_t) {
        char c;
        ASSERT_EQ(::read(fds[0], &c, 1), 1);
        takenBeforeWatch = taken;
    });
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(PostMessage(0, kData, 0, i));
    }
    Message m;
    while (PeekMessage(m)) {
        ++taken;
    }
    EXPECT_EQ(taken, 100);
    EXPECT_GE(takenBeforeWatch, 0);
    // The PeekMessage that finds the queue empty could still run the handler, but would record
    // 100; a smaller count shows that it ran between messages. -1 would mean that it never ran.
    EXPECT_LT(takenBeforeWatch, 100);
    RemoveWatch(watch);
    ::close(fds[0]);
    ::close(fds[1]);
}
