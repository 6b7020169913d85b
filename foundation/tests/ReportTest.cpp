/*
 * Checks the fields of a report, the exceptions built on it and the delivery of reports to
 * devices. A device attaches itself when constructed and detaches when destroyed, and Dispatch, a
 * static call, hands a report to the devices attached at that moment. The device list belongs to
 * the whole process, so a test must let its devices go before the next one starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ctl/FileException.h"
#include "ctl/NetworkException.h"
#include "ctl/ReportCenter.h"
#include "ctl/ReportDevice.h"
#include "ctl/XMLException.h"

namespace {

// Wrapping one text in std::string makes the check compare characters instead of pointers. The
// size is compared as well because the text ends at the first NUL and could hide a difference
// behind it.
void ExpectSameFields(const ctl::Report& a, const ctl::Report& b)
{
    EXPECT_EQ(a.Type, b.Type);
    EXPECT_EQ(std::string(a.MessageText()), b.MessageText());
    EXPECT_EQ(a.Message.size, b.Message.size);
    EXPECT_EQ(a.MessageNumber, b.MessageNumber);
    EXPECT_EQ(a.SystemMessage, b.SystemMessage);
    EXPECT_EQ(a.SystemMessageNumber, b.SystemMessageNumber);
}

// Records what it is given, in a log shared by all devices of a test.
class RecordingDevice : public ctl::ReportDevice {
public:
    // Attaching comes last, once the name and the log that Write uses are set; the destructor
    // detaches before they are destroyed.
    RecordingDevice(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) { Attach(); }
    ~RecordingDevice() override { Detach(); }
    void Write(const ctl::Report& report) override
    {
        // Write takes no lock. That holds because the test joins its second thread before it
        // dispatches again or reads the log.
        log_.push_back(name_ + ":" + report.MessageText());
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::thread::id> threads;

private:
    std::string name_;
    // Held by reference, so the log has to outlive the device; the tests declare it first.
    std::vector<std::string>& log_;
};

}  // namespace

TEST(Report, ConstructorsFillTheFiveFields)
{
    const ctl::Report full(7, "text", 3, "system", 10061);
    EXPECT_EQ(full.Type, 7);
    EXPECT_STREQ(full.MessageText(), "text");
    EXPECT_EQ(full.Message.size, 5u);  // the NUL is kept
    EXPECT_EQ(full.MessageNumber, 3);
    EXPECT_EQ(full.SystemMessage, "system");
    EXPECT_EQ(full.SystemMessageNumber, 10061);

    // A null system text becomes an empty string.
    const ctl::Report noSystem(2, "plain", 1, nullptr, 0);
    EXPECT_TRUE(noSystem.SystemMessage.empty());

    const ctl::Report fromString(3, ctl::String("s"), 9);
    EXPECT_STREQ(fromString.MessageText(), "s");
    EXPECT_EQ(fromString.SystemMessageNumber, 0);

    // The zeros inside the data show that the message is kept by length and not cut at a NUL, so
    // the bytes are compared as vectors.
    const unsigned char bytes[] = {0, 1, 0, 0xFF};
    const ctl::Report binary(ctl::MemoryBuffer(bytes, sizeof bytes));
    EXPECT_EQ(binary.Type, ctl::Report::BinaryType);
    ASSERT_EQ(binary.Message.size, sizeof bytes);
    EXPECT_EQ(std::vector<unsigned char>(binary.Message.data, binary.Message.data + 4),
              std::vector<unsigned char>(bytes, bytes + 4));
    EXPECT_EQ(binary.MessageNumber, 0);

    // No NUL ends these two bytes, so MessageText gives an empty text rather than reading past
    // them.
    const unsigned char unterminated[] = {'a', 'b'};
    EXPECT_STREQ(ctl::Report(ctl::MemoryBuffer(unterminated, 2)).MessageText(), "");
}

TEST(Report, ExceptionsKeepTheirFieldsWhenCaughtAndRethrown)
{
    const ctl::XMLException original = ctl::XMLException::Make(ctl::XMLException::MissingClosingTag, "RET.VAL");
    try {
        try {
            throw original;
        } catch (const ctl::Exception& e) {
            EXPECT_EQ(e.Type, 4);
            EXPECT_EQ(e.MessageNumber, 2);
            EXPECT_STREQ(e.what(), "Value Name: RET.VAL");
            // The object caught by base reference is still an XMLException, so the cast succeeds.
            // A new exception is built from it and thrown, and its fields must match those of the
            // original.
            throw ctl::XMLException(dynamic_cast<const ctl::XMLException&>(e));
        }
    } catch (const ctl::XMLException& passedOn) {
        ExpectSameFields(passedOn, original);
    }
}

TEST(Report, ErrorTable)
{
    struct Case {
        // Holding the error by value as the base type cuts off whatever a derived class adds; the
        // fields checked below remain.
        ctl::Exception error;
        const char* message;
        int number;
        int systemNumber;
    };
    using N = ctl::NetworkException;
    using F = ctl::FileException;
    using X = ctl::XMLException;
    // The system's number does not always land in the same field. CannotBind keeps its own number
    // 2 and puts 10048 in the system field, CannotConnect uses 10061 as the message number and
    // leaves the system field 0, and SocketNotCreated keeps neither. The texts are compared letter
    // for letter, so a new wording in a factory has to be matched here.
    const Case cases[] = {
        {X::Make(X::MissingOpeningTag, "CX.ID"), "Value Name: CX.ID", 1, 0},
        {X::Make(X::EmptyBinaryValue, "BIN"), "Value Name: BIN", 3, 0},
        {X::Make(X::BadDocumentFormat), "Bad document format", 4, 0},
        {F::Make(F::CannotOpen, "a.log", 2), "Can not open a.log", 0, 2},
        {F::Make(F::SeekToEndFailed, "a.log", 5), "File::SeekToEnd failed in file a.log", 0, 5},
        {F::Make(F::WriteFailed, "a.log", 28), "File::Write failed in file a.log", 0, 28},
        {F::Make(F::FlushFailed, "a.log", 5), "File::Flush failed in file a.log", 0, 5},
        {F::Make(F::CloseFailed, "a.log", 9), "Error occured while closing filea.log", 0, 9},
        {N::Make(N::CannotCreateChannel, 10047), "Can not create network channel.", 1, 10047},
        {N::Make(N::CannotBind, 10048), "Can not associate network channel to network address.", 2, 10048},
        {N::Make(N::CannotListen, 10022), "Can not put channel to listen state.", 3, 10022},
        {N::Make(N::SendTimeout), "Send timeout expired.", 4, 0},
        {N::Make(N::TunnelNotOpen), "Internal CTL network error. Tunnel not open.", 8, 0},
        {N::Make(N::SystemError, 10054), "System network error.", 12, 10054},
        {N::Make(N::CannotConnect, 10061), "Can not connect to server.", 10061, 0},
        {N::Make(N::SocketNotCreated, 10038), "Socket not created.", 0, 0},
        {N::Make(N::CannotAccept, 10053), "Can accept socket connection.", 10053, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.Type, 4) << c.message;
        EXPECT_STREQ(c.error.MessageText(), c.message);
        EXPECT_EQ(c.error.MessageNumber, c.number) << c.message;
        EXPECT_EQ(c.error.SystemMessageNumber, c.systemNumber) << c.message;
    }
    EXPECT_EQ(N::Make(N::ReceiveTimeout).MessageNumber, 5);
    EXPECT_EQ(N::Make(N::CannotQueryReadable, 10093).SystemMessageNumber, 10093);
}

TEST(ReportCenter, DispatchWithoutDevicesCreatesNothing)
{
    // Earlier cases of the process may have left an empty list behind: a
    // center that ends frees it.
    ASSERT_EQ(ctl::ReportCenter::DeviceCount(), 0u);
    { ctl::ReportCenter ending; }
    ctl::ReportCenter::Dispatch(ctl::Report(1, "nobody listens", 0, nullptr, 0));
    // A count of 0 would also fit an empty list, so this asks whether a list exists at all.
    EXPECT_FALSE(ctl::ReportCenter::HasDeviceList());
}

TEST(ReportCenter, ReportsReachEveryDeviceInRegistrationOrder)
{
    std::vector<std::string> log;
    // The order of these two declarations is the order in which the devices are expected to get
    // each report.
    RecordingDevice a("A", log);
    RecordingDevice b("B", log);
    ctl::ReportCenter center;

    center.Dispatch(ctl::Report(0, "one", 0, nullptr, 0));
    // The join makes this report arrive before the log is read.
    std::thread([] { ctl::ReportCenter::Dispatch(ctl::Report(0, "two", 0, nullptr, 0)); }).join();
    EXPECT_EQ(log, (std::vector<std::string>{"A:one", "B:one", "A:two", "B:two"}));
    ASSERT_EQ(a.threads.size(), 2u);
    // Each report is written on the thread that dispatched it, not on a thread of the center's
    // own.
    EXPECT_EQ(a.threads[0], std::this_thread::get_id());
    EXPECT_NE(a.threads[1], std::this_thread::get_id());

    {
        // The third device counts while its scope lasts; leaving the scope detaches it, and the
        // next report reaches A and B alone.
        RecordingDevice gone("C", log);
        EXPECT_EQ(ctl::ReportCenter::DeviceCount(), 3u);
    }
    log.clear();
    center.Dispatch(ctl::Report(0, "three", 0, nullptr, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"A:three", "B:three"}));
}
