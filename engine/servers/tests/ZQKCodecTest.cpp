/*
 * Tests how a byte stream is cut into length-prefixed frames, deciphered, dispatched to handlers
 * and sent back out. Raw bytes go in through OnBytesReceived, the connection holds an unfinished
 * frame in Pending(), and each finished frame reaches the registered RecordingInterface, whose
 * vectors the tests then inspect. The expected bytes show a six-byte header, with a four-byte
 * little-endian length that counts the header itself and then a two-byte id. A recorder registers
 * globally, so it has to exist before bytes are fed. The parameterised suite runs the same
 * reassembly cases on plain and ciphered streams.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZQKTestSupport.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKCodec.h"
#include "corvex/servers/zqk/ZQKCodecException.h"
#include "corvex/servers/zqk/ZQKInterface.h"

using namespace qsp;
using namespace zqktest;

namespace {

// Registers itself for the test's lifetime, records what it is handed and
// keeps the frames written with SendRaw.
class RecordingInterface : public ZQKInterface {
public:
    // Registration is what lets OnBytesReceived and SendMessage find this object, since the tests
    // never pass it to them. The destructor must undo it, because later tests run in the same
    // process and one of them depends on nothing being registered.
    RecordingInterface() { RegisterInterface(this); }
    ~RecordingInterface() override { UnregisterInterface(); }

    int OnAreYouAlive(ZQKConnection&, std::unique_ptr<AreYouAlive> message) override {
        return Record(*message);
    }
    int OnAgentLoginRejected(ZQKConnection&, std::unique_ptr<AgentLoginRejected> message) override {
        // Zero switches the throw off, so a message with reason 0 cannot trigger it. The throw
        // comes before anything is recorded, so a failed call leaves both reasons and ids
        // untouched.
        if (throwOnReason != 0 && message->Reason == throwOnReason) {
            throw std::runtime_error("handler failed");
        }
        reasons.push_back(message->Reason);
        return Record(*message);
    }
    int OnAgentLoginConfirmation(ZQKConnection&, std::unique_ptr<AgentLoginConfirmation> message) override {
        departments.push_back(message->Departments);
        return Record(*message);
    }
    int OnInitSessionResponse(ZQKConnection& connection, std::unique_ptr<InitSessionResponse> message) override {
        // As the agent role does: the session is ciphered from the next frame on.
        if (installCodecs) {
            // This runs while later frames of the same read may still be waiting, so the new
            // receive cipher has to apply to them and not just to the next read.
            connection.SetCodecs(std::make_unique<TestCipher>(), std::make_unique<TestCipher>());
        }
        return Record(*message);
    }
    int SendRaw(ZQKConnection&, const ZQKMessage& message) override {
        // Takes a copy of the bytes, so the tests can still examine a frame after the message is
        // encoded again or destroyed.
        sent.push_back(BytesOf(message));
        return static_cast<int>(message.size);
    }

    std::vector<std::uint16_t> ids;
    std::vector<std::uint16_t> reasons;
    std::vector<std::string> departments;
    std::vector<Bytes> sent;
    std::uint16_t throwOnReason = 0;
    bool installCodecs = false;

private:
    int Record(const ZQKMessage& message) {
        ids.push_back(message.GetType());
        // The offset makes the result differ from both zero and the bare id, so a test can tell
        // that the value really came from the handler. Id 4, for example, gives 104.
        return 100 + message.GetType();
    }
};

// The frame of a message as it leaves a connection, ciphered the way the peer
// does it: header and body each as a block of its own.
Bytes Wire(ZQKMessage& message, bool ciphered) {
    // Encoding has to come first, as it fills the buffer that BytesOf copies. The cipher then
    // works on the copy and leaves the message itself plain.
    message.Encode();
    Bytes frame = BytesOf(message);
    if (ciphered) {
        TestCipher cipher;
        cipher.EncryptBlock(frame.data(), 6);
        // The body is a separate block because the receiver deciphers the header as soon as six
        // bytes are there, before it knows how long the body is. For a bare header this is a block
        // of length zero. Each frame gets a fresh cipher while the receiver keeps one for the
        // whole connection, so the two agree only if no state carries over between blocks.
        cipher.EncryptBlock(frame.data() + 6, static_cast<std::uint32_t>(frame.size() - 6));
    }
    return frame;
}

Bytes Rejected(std::uint16_t reason, bool ciphered = false) {
    AgentLoginRejected message;
    message.Reason = reason;
    return Wire(message, ciphered);
}

Bytes Confirmation(const char* departments, bool ciphered) {
    AgentLoginConfirmation message;
    message.Departments = departments;
    return Wire(message, ciphered);
}

void Feed(ZQKConnection& connection, const Bytes& bytes) {
    // Hands over everything in a single call, which stands for one read from the network however
    // many frames it contains.
    OnBytesReceived(connection, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Runs the callable and returns a copy of the codec exception, so a test can check several of its
// fields. An exception of another type passes through and fails the test by itself.
template <class F>
ZQKCodecException CodecFailure(F&& f) {
    try {
        f();
    } catch (const ZQKCodecException& failure) {
        return failure;
    }
    ADD_FAILURE() << "no ZQKCodecException";
    // Reached when nothing was thrown. The failure is already recorded, and this placeholder just
    // lets the caller's remaining checks run.
    return ZQKCodecException(ZQKCodecException::UnknownMessageId, "");
}

class ZQKReassembly : public testing::TestWithParam<bool> {
protected:
    ZQKReassembly() {
        if (GetParam()) {
            auto cipher = std::make_unique<TestCipher>();
            // The raw pointer is taken before ownership moves to the connection, because the tests
            // read the call counters through it afterwards. The null second argument leaves the
            // sending side plain.
            receiveCipher = cipher.get();
            connection.SetCodecs(std::move(cipher), nullptr);
        }
    }
    bool Ciphered() const { return GetParam(); }

    // Declared before the connection so that it is destroyed after it, which keeps the handlers
    // registered for the connection's whole life.
    RecordingInterface handlers;
    ZQKConnection connection;
    // Stays null in the plain run, so every use has to be guarded by Ciphered().
    TestCipher* receiveCipher = nullptr;
};

}  // namespace

TEST_P(ZQKReassembly, AFrameFedOneByteAtATimeIsDispatchedOnceWhenItsLastByteArrives) {
    const Bytes frame = Confirmation("<DEP.COUNT>0</DEP.COUNT>", Ciphered());
    for (std::size_t i = 0; i < frame.size(); ++i) {
        OnBytesReceived(connection, &frame[i], 1);
        if (Ciphered()) {
            // Index 5 is the sixth byte, which completes the header. The count must then stay at 1
            // for all body bytes, since deciphering the header again would garble its length.
            EXPECT_EQ(receiveCipher->headerDecryptCalls, i >= 5 ? 1 : 0) << "after byte " << i;
        }
        if (i + 1 < frame.size()) {
            EXPECT_TRUE(handlers.ids.empty());
        }
    }
    EXPECT_EQ(handlers.ids, std::vector<std::uint16_t>{AgentLoginConfirmation::Id});
    EXPECT_EQ(handlers.departments, std::vector<std::string>{"<DEP.COUNT>0</DEP.COUNT>"});
    EXPECT_EQ(connection.Pending(), nullptr);
    if (Ciphered()) {
        EXPECT_EQ(receiveCipher->decryptCalls, 2);  // the header once, the body once
    }
}

TEST_P(ZQKReassembly, TwoAndAHalfFramesInOneReadDispatchTwoAndKeepTheRest) {
    const Bytes third = Rejected(3, Ciphered());
    const Bytes firstRead = Join({Rejected(1, Ciphered()), Confirmation("D", Ciphered()),
                                  Bytes(third.begin(), third.begin() + 3)});
    Feed(connection, firstRead);
    EXPECT_EQ(handlers.ids, (std::vector<std::uint16_t>{AgentLoginRejected::Id, AgentLoginConfirmation::Id}));
    ASSERT_NE(connection.Pending(), nullptr);
    EXPECT_EQ(connection.Pending()->size, 3u);
    // Three bytes are not even a whole length field, so the total is still unknown and reads as 0.
    EXPECT_EQ(connection.Pending()->totalLength, 0u);

    // The remaining five bytes complete the eight-byte frame, which shows that the kept three were
    // neither lost nor deciphered early.
    Feed(connection, Bytes(third.begin() + 3, third.end()));
    EXPECT_EQ(handlers.reasons, (std::vector<std::uint16_t>{1, 3}));
    EXPECT_EQ(handlers.departments, std::vector<std::string>{"D"});
    EXPECT_EQ(connection.Pending(), nullptr);
}

TEST_P(ZQKReassembly, ManyFramesAndAPartialBodyInOneRead) {
    Bytes read;
    for (std::uint16_t reason = 1; reason <= 50; ++reason) {
        const Bytes frame = Rejected(reason, Ciphered());
        read.insert(read.end(), frame.begin(), frame.end());
    }
    const Bytes last = Confirmation("tail", Ciphered());
    // Ten bytes are the six of the header plus four of the body, so the total length is known
    // although the frame is not complete.
    read.insert(read.end(), last.begin(), last.begin() + 10);  // its header and part of its body
    Feed(connection, read);
    ASSERT_EQ(handlers.reasons.size(), 50u);
    EXPECT_EQ(handlers.reasons.back(), 50);
    ASSERT_NE(connection.Pending(), nullptr);
    EXPECT_EQ(connection.Pending()->totalLength, last.size());
    if (Ciphered()) {
        // Fifty whole frames plus the header of the unfinished one.
        EXPECT_EQ(receiveCipher->headerDecryptCalls, 51);
    }

    Feed(connection, Bytes(last.begin() + 10, last.end()));
    EXPECT_EQ(handlers.departments, std::vector<std::string>{"tail"});
    if (Ciphered()) {
        EXPECT_EQ(receiveCipher->headerDecryptCalls, 51) << "a pending header is deciphered once";
    }
}

TEST_P(ZQKReassembly, ABareHeaderDispatchesWithoutABodyToDecipher) {
    AreYouAlive alive;
    Feed(connection, Wire(alive, Ciphered()));
    EXPECT_EQ(handlers.ids, std::vector<std::uint16_t>{AreYouAlive::Id});
    if (Ciphered()) {
        // Only the header is deciphered on receipt. Sending differs, as it also passes an empty
        // body block to the cipher.
        EXPECT_EQ(receiveCipher->decryptCalls, 1);
    }
}

// Bool() yields false and true, and the lambda turns them into readable suffixes for the test
// names.
INSTANTIATE_TEST_SUITE_P(PlainAndCiphered, ZQKReassembly, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Ciphered" : "Plain";
                         });

TEST(ZQKCodec, CodecsInstalledByAHandlerDecipherTheFramesBehindItInTheSameRead) {
    RecordingInterface handlers;
    handlers.installCodecs = true;
    ZQKConnection connection;
    InitSessionResponse response;
    response.SessionKey = Blob({1, 2, 3});

    // The response travels plain because its handler installs the ciphers, while the two frames
    // behind it are already ciphered. This passes only if the receive cipher is looked up for each
    // frame and not once per read.
    Feed(connection, Join({Wire(response, false), Confirmation("after the key", true), Rejected(7, true)}));
    EXPECT_EQ(handlers.ids, (std::vector<std::uint16_t>{InitSessionResponse::Id, AgentLoginConfirmation::Id,
                                                        AgentLoginRejected::Id}));
    EXPECT_EQ(handlers.departments, std::vector<std::string>{"after the key"});
    EXPECT_EQ(handlers.reasons, std::vector<std::uint16_t>{7});
}

TEST(ZQKCodec, DispatchReturnsTheHandlersResult) {
    RecordingInterface handlers;
    ZQKConnection connection;
    auto frame = std::make_unique<ZQKMessage>();
    const Bytes bytes = Rejected(2);
    frame->Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // Dispatch is called directly here, so the test does the header step that OnBytesReceived
    // otherwise takes care of. A null cipher stands for a plain stream.
    DecipherHeader(*frame, nullptr);
    EXPECT_EQ(Dispatch(connection, std::move(frame)), 100 + AgentLoginRejected::Id);
}

TEST(ZQKCodec, UnknownIdsRaiseExceptionTwoNamingTheId) {
    for (const auto& [frame, text] :
         {std::pair{Hex("06 00 00 00 00 00"), "Unknown message id (0) received"},
          std::pair{Hex("06 00 00 00 48 00"), "Unknown message id (72) received"},
          std::pair{Hex("08 00 00 00 FF FF 00 00"), "Unknown message id (65535) received"}}) {
        RecordingInterface handlers;
        ZQKConnection connection;
        // The init-capture gives the structured binding an ordinary name, since before C++20 a
        // lambda cannot capture a structured binding directly.
        const ZQKCodecException failure = CodecFailure([&, &bytes = frame] { Feed(connection, bytes); });
        EXPECT_EQ(failure.MessageNumber, 2);
        EXPECT_EQ(failure.Type, 4);
        EXPECT_STREQ(failure.MessageText(), text);
        EXPECT_EQ(failure.SystemMessageNumber, 0);
        EXPECT_TRUE(handlers.ids.empty());
    }
}

TEST(ZQKCodec, FrameLengthsThatCannotBeAFrameAreRefused) {
    // The first three are shorter than the six-byte header and the last two exceed the maximum.
    // MaxFrameLength itself is accepted, as a later test shows.
    for (const std::uint32_t length : {0u, 1u, 5u, MaxFrameLength + 1, 0xFFFFFFFFu}) {
        RecordingInterface handlers;
        ZQKConnection connection;
        Bytes frame = Hex("00 00 00 00 04 00 01 00");
        for (int i = 0; i < 4; ++i) {
            // Writes the length low byte first, so 5 becomes 05 00 00 00. The id and body stay
            // those of a valid message, leaving the length as the one reason to refuse.
            frame[i] = static_cast<std::uint8_t>(length >> (8 * i));
        }
        const ZQKCodecException failure = CodecFailure([&, &bytes = frame] { Feed(connection, bytes); });
        EXPECT_EQ(failure.MessageNumber, ZQKCodecException::InvalidFrameLength) << length;

        // The stream stays refused; it neither waits for nor collects more.
        const Bytes more(4096, 0);
        EXPECT_THROW(Feed(connection, more), ZQKCodecException);
        EXPECT_TRUE(handlers.ids.empty());
    }
}

TEST(ZQKCodec, ABadLengthBehindAGoodFrameIsRefusedAfterTheGoodOneIsDispatched) {
    RecordingInterface handlers;
    ZQKConnection connection;
    // A length of 3 is less than the header. The exception reaches the caller after the first
    // handler has already run, so a throw does not mean that nothing from the read was handled.
    EXPECT_THROW(Feed(connection, Join({Rejected(4), Hex("03 00 00 00 04 00")})), ZQKCodecException);
    EXPECT_EQ(handlers.reasons, std::vector<std::uint16_t>{4});
}

TEST(ZQKCodec, TheLargestFrameIsCollectedAcrossReads) {
    RecordingInterface handlers;
    ZQKConnection connection;
    OnlineStatusUpdate update;
    // The other 14 bytes are the header and the message's remaining encoding, which the assertion
    // on the frame size confirms.
    update.Data = Blob(Bytes(MaxFrameLength - 14, 0x33));
    const Bytes frame = Wire(update, false);
    ASSERT_EQ(frame.size(), MaxFrameLength);
    for (std::size_t at = 0; at < frame.size(); at += 4096) {
        const std::size_t piece = std::min<std::size_t>(4096, frame.size() - at);
        OnBytesReceived(connection, frame.data() + at, static_cast<std::uint32_t>(piece));
    }
    // The recorder overrides no handler for this message, so an empty Pending() is the sign that
    // the frame was completed and consumed.
    EXPECT_EQ(connection.Pending(), nullptr);
}

TEST(ZQKCodec, AHandlerThatThrowsDoesNotSeeItsFrameAgain) {
    RecordingInterface handlers;
    handlers.throwOnReason = 1;
    ZQKConnection connection;
    const Bytes second = Rejected(2);
    // The first handler throws while the second frame is still undelivered. The first frame must
    // have left the buffer before its handler ran, or the next read would deliver it again.
    EXPECT_THROW(Feed(connection, Join({Rejected(1), second})), std::runtime_error);
    EXPECT_TRUE(handlers.reasons.empty());

    Feed(connection, Rejected(3));
    // Reason 2 was kept from the interrupted read and comes out ahead of the new frame, so order
    // is preserved.
    EXPECT_EQ(handlers.reasons, (std::vector<std::uint16_t>{2, 3}));
}

TEST(ZQKCodec, CipherFailuresOnReceiveRaiseFiveAndSix) {
    RecordingInterface handlers;
    {
        ZQKConnection connection;
        auto cipher = std::make_unique<TestCipher>();
        cipher->fail = true;
        connection.SetCodecs(std::move(cipher), nullptr);
        const ZQKCodecException failure = CodecFailure([&] { Feed(connection, Rejected(1, true)); });
        EXPECT_EQ(failure.MessageNumber, 5);
        EXPECT_STREQ(failure.MessageText(), "Decrypting header failed.");
        EXPECT_EQ(failure.SystemMessageNumber, 87);
    }
    {
        ZQKConnection connection;
        auto cipher = std::make_unique<TestCipher>();
        TestCipher* receive = cipher.get();
        connection.SetCodecs(std::move(cipher), nullptr);
        const Bytes frame = Rejected(1, true);
        Feed(connection, Bytes(frame.begin(), frame.begin() + 6));
        // The header has been deciphered by now, so switching the failure on here makes the body
        // the first block to fail, giving number 6 instead of 5.
        receive->fail = true;
        const ZQKCodecException failure =
            CodecFailure([&] { Feed(connection, Bytes(frame.begin() + 6, frame.end())); });
        EXPECT_EQ(failure.MessageNumber, 6);
        EXPECT_STREQ(failure.MessageText(), "Decrypting body failed.");
    }
    EXPECT_TRUE(handlers.ids.empty());
}

TEST(ZQKCodec, SendingEnciphersHeaderAndBodyAndKeepsEveryLength) {
    RecordingInterface handlers;
    ZQKConnection connection;
    auto cipher = std::make_unique<TestCipher>();
    TestCipher* send = cipher.get();
    connection.SetCodecs(nullptr, std::move(cipher));

    AgentLoginRequest request;
    request.UserName = "ann";
    EXPECT_EQ(SendMessage(connection, request), 46);
    ASSERT_EQ(handlers.sent.size(), 1u);
    Bytes wire = handlers.sent[0];
    ASSERT_EQ(wire.size(), 46u);
    EXPECT_NE(Bytes(wire.begin(), wire.begin() + 6), Hex("2E 00 00 00 05 00"));

    // The header is a block of its own, so a fresh cipher can recover it without the body. 2E hex
    // is 46, the same as the length before ciphering, so the cipher adds no bytes.
    TestCipher().DecryptBlock(wire.data(), 6);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 6), Hex("2E 00 00 00 05 00"));
    EXPECT_EQ(send->encryptCalls, 2);

    // A bare header enciphers an empty body block.
    IAmAlive alive;
    EXPECT_EQ(SendMessage(connection, alive), 6);
    EXPECT_EQ(send->encryptCalls, 4);
}

TEST(ZQKCodec, SendingPlainWritesTheEncodingAndAFailedCipherSendsNothing) {
    RecordingInterface handlers;
    ZQKConnection connection;
    AgentLoginRejected rejected;
    rejected.Reason = 2;
    // Encoding has to reset the buffer, otherwise these five bytes would make the frame 13 long
    // instead of 8.
    rejected.Append("stale", 5);  // whatever the buffer held is replaced
    EXPECT_EQ(SendMessage(connection, rejected), 8);
    EXPECT_EQ(handlers.sent.at(0), Hex("08 00 00 00 04 00 02 00"));

    auto cipher = std::make_unique<TestCipher>();
    cipher->fail = true;
    connection.SetCodecs(nullptr, std::move(cipher));
    const ZQKCodecException failure = CodecFailure([&] { SendMessage(connection, rejected); });
    EXPECT_EQ(failure.MessageNumber, 3);
    EXPECT_STREQ(failure.MessageText(), "Encrypting header failed.");
    // Still just the plain frame from before: the failure is raised ahead of SendRaw, so no partly
    // ciphered frame goes out.
    EXPECT_EQ(handlers.sent.size(), 1u);
}

TEST(ZQKCodec, WithoutARegisteredInterfaceNothingIsSentOrHandled) {
    ZQKConnection connection;
    IAmAlive alive;
    EXPECT_EQ(SendMessage(connection, alive), 0);
    Feed(connection, Hex("06 00 00 00 08 00"));
    // The frame is consumed even though no handler receives it, so the stream does not stall.
    EXPECT_EQ(connection.Pending(), nullptr);
}

TEST(ZQKCodec, TheNextChunkHandsOutTheFrameInPiecesOf4096Bytes) {
    OnlineStatusUpdate update;
    update.Data = Blob(Bytes(5000 - 14, 7));
    update.Encode();
    ASSERT_EQ(update.totalLength, 5000u);

    // Both outputs start with values the first call must overwrite, so a call that left them alone
    // would be noticed.
    std::uint16_t length = 1;
    bool last = true;
    EXPECT_EQ(update.GetNextChunk(length, last), update.data);
    EXPECT_EQ(length, 4096);
    EXPECT_FALSE(last);
    // The message remembers its position between calls and returns pointers into its own buffer.
    // The 5000 bytes split into 4096 and 904.
    EXPECT_EQ(update.GetNextChunk(length, last), update.data + 4096);
    EXPECT_EQ(length, 904);
    EXPECT_TRUE(last);
    EXPECT_EQ(update.GetNextChunk(length, last), nullptr);
    EXPECT_EQ(length, 0);
    // The flag is true only together with the final piece. A further call returns null and clears
    // it, so a loop has to stop on either the flag or the null.
    EXPECT_FALSE(last);
}
