// The exported interface: one object per process, handles, the receive
// channels, the viewing side's Send, and the registration handshake with the
// sharer thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "InterfaceDoubles.h"
#include "glimra/interface/CaptureConnection.h"
#include "glimra/interface/CriticalException.h"
#include "glimra/interface/ReadingBuffer.h"
#include "glimra/threads/JobQueue.h"
#include "glimra/threads/RemoteControl.h"
#include "platform/msgloop/MessageLoop.h"

namespace glimra {

namespace {

// A capture device that can be copied, as the exported class can.
struct PlainCapture : CaptureInterface {
    // Claims the whole length as sent, so a caller of this double never sees a partial or failed
    // transmission.
    long TransmitData(unsigned long, const void*, unsigned long length) override { return static_cast<long>(length); }
    void OnBandwidthApproved(unsigned long) override {}
    void OnInterfaceClosed() override {}
    void OnCaptureStarted() override {}
};

// The process-wide record is shared by both kinds of interface: a viewing object is refused while
// a capturing one is alive, not just a second object of the same kind.
TEST(InterfaceObject, SecondObjectIsRefusedWithCode29AndTheFirstStays)
{
    // Held by pointer so that the test can end its life midway and then check that the record is
    // free again.
    auto capture = std::make_unique<PlainCapture>();
    try {
        TestDisplay display;
        FAIL() << "a second interface object was built";
    } catch (const CriticalException& error) {
        EXPECT_EQ(error.Code(), 29);
        EXPECT_EQ(error.SystemError(), 0);
    }
    // The refused constructor must not touch the record. If unwinding it cleared the entry, a
    // third object could be built while the first still lived.
    EXPECT_EQ(InterfaceCore::Recorded(), capture.get());
    // A copy is a second object too, so the copy constructor is refused as the ordinary one is.
    EXPECT_THROW(PlainCapture copy(*capture), CriticalException);
    capture.reset();
    EXPECT_EQ(InterfaceCore::Recorded(), nullptr);
    TestDisplay display;
    EXPECT_EQ(display.GetHandle(), 1u);
}

TEST(CaptureInterfaceNames, DefaultNameAndLongNamesKeepTheirFirst127Characters)
{
    TestCapture capture;
    EXPECT_STREQ(capture.GetName(), "Velmora Application Sharing Window");
    // Of these 200 characters the first 127 come back and the other 73 are dropped without an
    // error.
    std::string longName(200, 'n');
    capture.SetName(longName.c_str());
    EXPECT_EQ(std::string(capture.GetName()), longName.substr(0, 127));
    // Setting four characters over 127 shows that nothing of the longer name is left behind the
    // new one.
    capture.SetName("Desk");
    EXPECT_STREQ(capture.GetName(), "Desk");
    EXPECT_FALSE(capture.IsControlAllowed());
}

TEST(CaptureInterfaceWindows, EmptyTableAndNoShareRecords)
{
    TestCapture capture;
    WindowInfo info;
    // A mark to recognise: the failed GetWindow must leave the caller's structure as it was, so 77
    // is still there afterwards.
    info.window = 77;
    EXPECT_EQ(capture.GetSharableWindowsCount(), 0u);
    EXPECT_FALSE(capture.GetWindow(0, info));
    EXPECT_EQ(info.window, 77u);
    // Non-zero on purpose. Unlike GetWindow, a failed GetShareInfo does write to its output,
    // setting both fields to 0.
    ShareInfo share{5, 6};
    EXPECT_FALSE(capture.GetShareInfo(42, share));
    EXPECT_EQ(share.value, 0);
    EXPECT_EQ(share.flags, 0);
}

// A receive channel of handle 1 through the viewing side's interface.
class ReceiveChannel : public ::testing::Test {
protected:
    // Registering the display opens the channel of handle 1. The assertion is fatal, and a fatal
    // failure in SetUp keeps the test body from running without a channel.
    void SetUp() override { ASSERT_TRUE(RegisterDisplayInterface(&display)); }
    // One test has already unregistered the display in its body, so this call must also do no harm
    // as a repetition.
    void TearDown() override { UnregisterDisplayInterface(&display); }

    // Each byte holds its own offset, modulo 256, so a test can tell from a value which part of
    // the delivery it was given. Deliver(25) brings the values 0 to 24.
    void Deliver(std::size_t length)
    {
        std::vector<std::uint8_t> bytes(length);
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i);
        display.ProcessMessage(1, bytes.data(), static_cast<unsigned long>(length));
    }

    TestDisplay display;
};

TEST_F(ReceiveChannel, ReceiveTakesAtMostWhatIsAskedAndKeepsTheRest)
{
    Deliver(25);
    EXPECT_EQ(display.NumOfBytesToReceive(1), 25u);
    std::uint8_t buffer[100];
    // Asking for 10 of 25 takes the values 0 to 9 and leaves 15. The next call asks for 100, gets
    // those 15 and starts at value 10, so nothing is lost or read twice.
    EXPECT_EQ(display.Receive(1, buffer, 10, false), 10);
    EXPECT_EQ(buffer[9], 9);
    EXPECT_EQ(display.NumOfBytesToReceive(1), 15u);
    EXPECT_EQ(display.Receive(1, buffer, 100, false), 15);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(buffer[14], 24);
    EXPECT_EQ(display.Receive(1, buffer, 100, false), 0);
}

TEST_F(ReceiveChannel, HandleWithoutChannelGivesNothingAtOnceEvenWhenWaiting)
{
    std::uint8_t buffer[8];
    display.ProcessMessage(9, buffer, sizeof buffer);
    // The last argument asks to wait, but without a channel nothing could ever arrive. A call that
    // waited here would hang the test.
    EXPECT_EQ(display.Receive(9, buffer, sizeof buffer, true), 0);
    EXPECT_EQ(display.NumOfBytesToReceive(9), 0u);
}

TEST_F(ReceiveChannel, WaitingReceiveWakesForArrivingBytesAndForAnEmptyArrival)
{
    std::uint8_t buffer[100];
    // Starts at -1 because 0 is a real result of Receive and must not be mistaken for a reader
    // that has yet to return.
    std::atomic<long> received{-1};
    std::thread reader([&] { received = display.Receive(1, buffer, 100, true); });
    // No ordering with the reader is needed. Bytes that come first lie in the channel until
    // Receive finds them, and later ones wake it.
    Deliver(30);
    reader.join();
    EXPECT_EQ(received, 30);

    std::uint8_t empty[100];
    // `received` still holds 30 from the first reader, so the loop below keeps going until this
    // reader stores its 0.
    std::thread emptyReader([&] { received = display.Receive(1, empty, 100, true); });
    // An empty arrival wakes only a reader that already waits: repeat it
    // until the reader has returned.
    while (received != 0) {
        display.ProcessMessage(1, buffer, 0);
        std::this_thread::yield();
    }
    emptyReader.join();
    EXPECT_EQ(display.NumOfBytesToReceive(1), 0u);
}

TEST_F(ReceiveChannel, WaitingReceiveIsReleasedWhenItsChannelGoesAway)
{
    std::uint8_t buffer[10];
    std::atomic<long> received{-1};
    std::thread reader([&] { received = display.Receive(1, buffer, 10, true); });
    // Either order gives 0: a reader already waiting is released, and one that comes later finds
    // no channel and returns at once.
    UnregisterDisplayInterface(&display);
    reader.join();
    EXPECT_EQ(received, 0);
}

TEST_F(ReceiveChannel, AChannelPastItsLimitIsClosed)
{
    std::vector<std::uint8_t> block(ReadingBuffer::kChannelLimit);
    // The limit itself still fits; it takes one byte more to overflow.
    EXPECT_EQ(ReadingBuffer::Instance().Append(1, block.data(), ReadingBuffer::kChannelLimit),
              ReadingBuffer::Appended::Kept);
    // Overflow costs the whole channel, not just the extra byte: the bytes already kept are gone,
    // a waiting Receive returns 0 at once and later bytes meet NoChannel.
    EXPECT_EQ(ReadingBuffer::Instance().Append(1, block.data(), 1), ReadingBuffer::Appended::Overflow);
    EXPECT_EQ(display.NumOfBytesToReceive(1), 0u);
    std::uint8_t buffer[4];
    EXPECT_EQ(display.Receive(1, buffer, 4, true), 0);
    EXPECT_EQ(ReadingBuffer::Instance().Append(1, block.data(), 1), ReadingBuffer::Appended::NoChannel);
}

TEST(DisplayRegistration, OnlyOneDisplayIsRegistered)
{
    TestDisplay display;
    EXPECT_TRUE(RegisterDisplayInterface(&display));
    // Even the object that is already registered is refused the second time, so a caller can't
    // treat registration as repeatable.
    EXPECT_FALSE(RegisterDisplayInterface(&display));
    UnregisterDisplayInterface(&display);
    EXPECT_FALSE(ReadingBuffer::Instance().HasChannel(1));
    EXPECT_TRUE(RegisterDisplayInterface(&display));
    UnregisterDisplayInterface(&display);
}

TEST(DisplaySend, BytesGoToTheEngineInPiecesOfAtMost16384)
{
    TestDisplay display;
    std::vector<std::uint8_t> bytes(40000);
    // 40000 is 16384 + 16384 + 7232. Send returns the total over its pieces, not the size of the
    // last one.
    EXPECT_EQ(display.Send(1, bytes.data(), 40000), 40000);
    EXPECT_EQ(display.pieces, (std::vector<std::size_t>{16384, 16384, 7232}));
    display.pieces.clear();
    EXPECT_EQ(display.Send(1, bytes.data(), 0), 0);
    EXPECT_TRUE(display.pieces.empty());
}

TEST(CaptureRegistration, WithoutASharerThreadRegistrationFailsAndTheHandleIsSpent)
{
    TestCapture capture;
    // Read beforehand, since this is the number the failing call will use up and the call itself
    // returns 0.
    unsigned long next = CaptureConnection::m_HandleGenerator;
    EXPECT_EQ(capture.RegisterCaptureConnection(), 0u);
    // The failed attempt must leave no channel open under the spent number, as nobody holds that
    // handle to close it.
    EXPECT_FALSE(ReadingBuffer::Instance().HasChannel(next));
    EXPECT_EQ(CaptureConnection::m_HandleGenerator, next + 1);
}

// The fixture is declared before the capture object and so is destroyed after it: the log of
// orders outlives the object whose threads write to it.
class SharerThread : public ::testing::Test {
protected:
    SharingFixture fixture;
    TestCapture capture;

    // Ends the threads while all members still stand. Tests that have stopped the capture
    // themselves rely on a further Stop doing nothing.
    void TearDown() override { capture.Stop(); }
};

// Handles are counted for the whole process, from 1 on: the cases before this
// one in the same process may have spent some.
TEST_F(SharerThread, HandlesCountUpByOneAndAreNeverHandedOutAgain)
{
    const unsigned long first = CaptureConnection::m_HandleGenerator;
    ASSERT_GE(first, 1u);
    const auto name = [](const char* what, unsigned long handle) { return what + std::to_string(handle); };
    // Start takes over the name set at this point. The change made after it doesn't show, as the
    // log below reads "server Desk of Test".
    capture.SetName("Desk of Test");
    capture.Start();
    capture.SetName("Changed later");
    EXPECT_EQ(capture.RegisterCaptureConnection(), first);
    EXPECT_EQ(capture.RegisterCaptureConnection(), first + 1);
    capture.UnregisterCaptureConnection(first);
    // A repeated unregistration must be ignored: the expected log holds a single close for this
    // handle.
    capture.UnregisterCaptureConnection(first);
    EXPECT_EQ(capture.RegisterCaptureConnection(), first + 2);
    ASSERT_TRUE(fixture.orders.WaitFor(name("close ", first)));
    capture.Stop();
    // With first = 1 the log reads server, add 1, add 2, close 1, add 3: the freed number 1 isn't
    // given to the third connection.
    EXPECT_EQ(fixture.orders.Events(),
              (std::vector<std::string>{"server Desk of Test", name("add ", first), name("add ", first + 1),
                                        name("close ", first), name("add ", first + 2)}));
    EXPECT_EQ(capture.events.Events(), (std::vector<std::string>{"started", "closed"}));
    EXPECT_FALSE(ReadingBuffer::Instance().HasChannel(first));
    // Stop doesn't remove the channel of a handle that is still registered; only unregistering
    // took away the first one.
    EXPECT_TRUE(ReadingBuffer::Instance().HasChannel(first + 1));
}

TEST_F(SharerThread, ArrivingBytesWaitInTheChannelAndWakeTheConnection)
{
    capture.Start();
    const unsigned long handle = capture.RegisterCaptureConnection();
    ASSERT_NE(handle, 0u);
    // Eleven letters and the terminating zero fill the array exactly, so all 12 bytes compared
    // below are defined.
    std::uint8_t bytes[12] = "Glimradovex";
    capture.ProcessMessage(handle, bytes, 12);
    ASSERT_TRUE(fixture.orders.WaitFor("data " + std::to_string(handle)));
    std::uint8_t read[12];
    EXPECT_EQ(capture.Receive(handle, read, 12, false), 12);
    EXPECT_EQ(std::memcmp(read, bytes, 12), 0);
}

TEST_F(SharerThread, AllowControlSwitchesTheRemoteControlFlags)
{
    capture.Start();
    ASSERT_NE(capture.RegisterCaptureConnection(), 0u);  // the sharer thread takes messages
    capture.AllowContrl(false);
    capture.ProcessMessage(99, nullptr, 0);  // a message after it, to know when it was taken
    ASSERT_TRUE(fixture.orders.WaitFor("data 99"));
    EXPECT_FALSE(capture.IsControlAllowed());
    EXPECT_FALSE(RemoteControl::acceptKeys);
    EXPECT_FALSE(RemoteControl::acceptPointer);
    capture.AllowContrl(true);
    // A different handle from the first marker: "data 99" is already in the log and couldn't show
    // that the second switch was taken.
    capture.ProcessMessage(98, nullptr, 0);
    ASSERT_TRUE(fixture.orders.WaitFor("data 98"));
    EXPECT_TRUE(RemoteControl::acceptKeys);
    EXPECT_TRUE(RemoteControl::acceptPointer);
}

TEST_F(SharerThread, AQuitPostedByCodeOfTheSharerThreadLeavesTheSharingRunning)
{
    // Posts a quit from within the handling of each new connection.
    RecordingSharerWork::onOrder = [](const std::string& order) {
        if (order.starts_with("add")) platform::msgloop::PostQuitMessage(0);
    };
    capture.Start();
    EXPECT_NE(capture.RegisterCaptureConnection(), 0u);
    // The second registration is the real check. It needs an answer from the sharer thread, which
    // it would not get if the first quit had ended the message loop.
    EXPECT_NE(capture.RegisterCaptureConnection(), 0u);
    EXPECT_EQ(capture.closedCount, 0);
}

TEST_F(SharerThread, AnErrorOnTheSharerThreadEndsTheSharingAndTheSenderFirst)
{
    RecordingSharerWork::onOrder = [](const std::string& order) {
        if (order.starts_with("data")) throw CriticalException(43, 0);
    };
    capture.Start();
    // Waits for the sender so that IsRunning() being false later means it was ended, not that it
    // had yet to start.
    ASSERT_TRUE(TestCapture::WaitForSender());
    const unsigned long handle = capture.RegisterCaptureConnection();
    capture.ProcessMessage(handle, nullptr, 0);
    ASSERT_TRUE(capture.events.WaitFor("closed"));
    // Checked as soon as "closed" is logged: the sender must be gone before the engine hears that
    // the interface has closed.
    EXPECT_FALSE(JobQueue::Instance().IsRunning());
    std::uint8_t bytes[4] = {};
    // Sending after the end must be harmless and reach no engine, which the empty list of
    // transmissions confirms.
    capture.Send(handle, bytes, 4);
    capture.Stop();
    // The sharing ended by itself and Stop came afterwards, yet the close is reported once.
    EXPECT_EQ(capture.closedCount, 1);
    EXPECT_TRUE(capture.Transmissions().empty());
    EXPECT_EQ(capture.RegisterCaptureConnection(), 0u);
}

TEST_F(SharerThread, StopWithoutStartAndASecondStopReturnAtOnce)
{
    // Nothing runs yet, so this call must not report a close; the count of 1 below belongs to the
    // one real run.
    capture.Stop();
    capture.Start();
    capture.Stop();
    capture.Stop();
    EXPECT_EQ(capture.closedCount, 1);
    // And the interface can share again.
    capture.Start();
    EXPECT_NE(capture.RegisterCaptureConnection(), 0u);
    capture.Stop();
    EXPECT_EQ(capture.closedCount, 2);
}

TEST_F(SharerThread, StopRightAfterStartEndsBothThreads)
{
    // Repeated because Stop may meet the starting threads at a different point each time. Every
    // round must still report exactly one close.
    for (int i = 0; i < 20; ++i) {
        capture.Start();
        capture.Stop();
    }
    EXPECT_EQ(capture.closedCount, 20);
    EXPECT_FALSE(JobQueue::Instance().IsRunning());
}

// The engine's side of a device that is deleted without Stop: what reaches it
// is recorded in a log that outlives it.
struct UnstoppedCapture : CaptureInterface {
    explicit UnstoppedCapture(EventLog& engine) : engine(engine) {}
    long TransmitData(unsigned long, const void*, unsigned long length) override
    {
        engine.Add("transmit");
        return static_cast<long>(length);
    }
    void OnBandwidthApproved(unsigned long) override { engine.Add("approved"); }
    void OnInterfaceClosed() override { engine.Add("closed"); }
    void OnCaptureStarted() override { engine.Add("started"); }
    EventLog& engine;
};

TEST(InterfaceLifetime, DeletingARunningCaptureInterfaceEndsItsThreadsFirst)
{
    SharingFixture fixture;
    EventLog engine;
    auto capture = std::make_unique<UnstoppedCapture>(engine);
    capture->Start();
    ASSERT_TRUE(TestCapture::WaitForSender());
    ASSERT_NE(capture->RegisterCaptureConnection(), 0u);
    // UnstoppedCapture has no destructor of its own, so the threads are ended from its base class,
    // when its overrides can no longer be called. That is why the log holds "started" but no
    // "closed".
    capture.reset();

    // No sender is left to take this job to the deleted object.
    EXPECT_FALSE(JobQueue::Instance().IsRunning());
    JobQueue::Instance().Push(new ThreadJob(ThreadJob::kMaxBandwidth, 256000));
    EXPECT_EQ(engine.Events(), std::vector<std::string>{"started"});

    // The next sharing in the process runs on threads of its own.
    TestCapture next;
    next.Start();
    EXPECT_NE(next.RegisterCaptureConnection(), 0u);
    next.Stop();
    EXPECT_EQ(next.closedCount, 1);
    EXPECT_EQ(engine.Events(), std::vector<std::string>{"started"});
}

TEST(InterfaceLifetime, DeletingARunningDisplayInterfaceEndsItsViewerAndItsRegistration)
{
    SharingFixture fixture;
    auto display = std::make_unique<TestDisplay>();
    ASSERT_TRUE(RegisterDisplayInterface(display.get()));
    display->Start();
    // Makes sure the viewer thread is running before the display is deleted; otherwise the
    // destructor might have nothing to end.
    ASSERT_TRUE(fixture.orders.WaitFor("viewer 1"));
    display.reset();

    // Building this object proves that the process-wide record was freed, and registering it
    // proves that the deleted display's registration went too.
    TestDisplay next;
    EXPECT_TRUE(RegisterDisplayInterface(&next));
    UnregisterDisplayInterface(&next);
}

class ViewerThread : public ::testing::Test {
protected:
    SharingFixture fixture;
    TestDisplay display;
};

TEST_F(ViewerThread, BytesAreRelayedToTheViewerAndStopEndsTheThreadOnce)
{
    ASSERT_TRUE(RegisterDisplayInterface(&display));
    display.Start();
    ASSERT_TRUE(fixture.orders.WaitFor("viewer 1"));
    std::uint8_t bytes[3] = {1, 2, 3};
    display.ProcessMessage(1, bytes, 3);
    // Nothing in this test calls Receive, so all three bytes stay counted in the channel; the
    // viewer's thread is told of them by a separate order.
    EXPECT_EQ(display.NumOfBytesToReceive(1), 3u);
    ASSERT_TRUE(fixture.orders.WaitFor("viewer data 1"));
    display.Stop();
    // The second Stop finds no thread and must not add another "closed" to the events.
    display.Stop();
    EXPECT_EQ(display.events.Events(), std::vector<std::string>{"closed"});
    UnregisterDisplayInterface(&display);
}

}  // namespace

}  // namespace glimra
