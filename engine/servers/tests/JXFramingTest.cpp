/*
 * Checks how messages are framed on the wire and how they reach their handlers. The framing tests
 * cut byte streams at awkward places and feed them to an entity that records the whole messages
 * coming out, in order, while an unfinished one stays pending. The dispatch tests install a
 * recording interface in the codec, so that Send and Receive run without a network. Framing
 * deciphers only a message's header and leaves the body sealed until dispatch, so the ciphered
 * tests check the two stages apart and then together.
 */
#include <gtest/gtest.h>

#include <string>

#include "JXTestSupport.h"
#include "corvex/servers/jx/Codec.h"
#include "corvex/servers/jx/ProtocolException.h"
#include "corvex/servers/jx/ProtocolInterface.h"

namespace {

using jxtest::RecordingEntity;
using jxtest::Sealed;
using jxtest::Wire;

void Feed(protocol::ProtocolEntity& entity, const std::string& bytes)
{
    protocol::FeedBytes(&entity, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

TEST(JXMessage, TextIsTheHeaderThenPidVersionAndNameInOrder)
{
    // The third version part is padded to four digits, so 40 prints as 0040. Until Seal runs, the
    // length field holds five zeros. The NUL is appended separately because a string built from a
    // literal stops at the first NUL.
    protocol::Message message(1, protocol::MakeVersion(1, 0, 40, 0), "RegisterRQ");
    EXPECT_EQ(Wire(message), std::string("<?xml version=\"1.0\" ?><VMXML><L>00000</L><PID>1</PID>"
                                         "<VER>1.0.0040.0</VER><MID>RegisterRQ</MID></VMXML>") + '\0');
    message.Seal(nullptr);
    // 41 header bytes, 54 of PID, VER and MID, 8 of the root's end and the NUL.
    EXPECT_EQ(Wire(message).substr(0, 41), "<?xml version=\"1.0\" ?><VMXML><L>00104</L>");
    EXPECT_EQ(message.size, 104u);
    EXPECT_EQ(message.GetLength(), 104u);
}

TEST(JXMessage, NegativePidAndZeroVersionPrintAsTheWireHasThem)
{
    ctl::VersionInfo zero;
    // A text without dots does not give a major number of 324: all four parts print as zero.
    zero.Set("324");
    protocol::Message message(-2, zero, "X");
    ctl::String text;
    message.GetText(text);
    EXPECT_NE(text.find("<PID>-2</PID><VER>0.0.0000.0</VER><MID>X</MID>"), std::string::npos);
}

TEST(JXReassembly, TwoMessagesInOneReadAreDispatchedAndAPartialThirdWaits)
{
    const std::string first = Sealed("A", {{"K", "1"}});
    const std::string second = Sealed("B");
    const std::string third = Sealed("C", {{"K", "333"}});
    RecordingEntity entity;
    // Fifty bytes reach past the 41-byte header of the third message, so its length is already
    // known while its body is cut. The entity must hold exactly those bytes and join the rest to
    // them.
    Feed(entity, first + second + third.substr(0, 50));
    ASSERT_EQ(entity.texts.size(), 2u);
    EXPECT_EQ(entity.texts[0], first);
    EXPECT_EQ(entity.texts[1], second);
    ASSERT_TRUE(entity.pending);
    EXPECT_EQ(entity.pending->size, 50u);
    Feed(entity, third.substr(50));
    ASSERT_EQ(entity.texts.size(), 3u);
    EXPECT_EQ(entity.texts[2], third);
    EXPECT_FALSE(entity.pending);
}

TEST(JXReassembly, ThreeCompleteMessagesInOneReadLeaveNothingPending)
{
    const std::string bytes = Sealed("A") + Sealed("B", {{"K", "2"}}) + Sealed("C");
    RecordingEntity entity;
    Feed(entity, bytes);
    EXPECT_EQ(entity.texts.size(), 3u);
    EXPECT_FALSE(entity.pending);
}

TEST(JXReassembly, AMessageInOneBytePiecesIsDispatchedOnceAtItsLastByte)
{
    const std::string message = Sealed("RegisterRS", {{"S.IP", "127.0.0.1"}});
    RecordingEntity entity;
    for (std::size_t i = 0; i < message.size(); ++i) {
        Feed(entity, message.substr(i, 1));
        // Nothing may come out early, neither when the 41st byte completes the header nor one byte
        // before the end, where only the NUL is missing.
        ASSERT_EQ(entity.texts.size(), i + 1 == message.size() ? 1u : 0u) << "after byte " << i + 1;
    }
    EXPECT_EQ(entity.texts[0], message);
}

// Gives each test two codecs sharing one session key, one to seal with and one for the receiving
// entity. Initialize has to run before SessionPair, which exports and generates keys.
class JXCipheredReassembly : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctl::SecurityCodec::Initialize(1);
        ASSERT_NE(ctl::SecurityCodec::AvailableProviders(), 0u);
        ASSERT_TRUE(jxtest::SessionPair(sender_, receiver_));
    }
    std::unique_ptr<ctl::SecurityCodec> sender_, receiver_;
};

TEST_F(JXCipheredReassembly, HeadersAreDecipheredOnceAndBodiesStayForTheDispatcher)
{
    const std::string plainFirst = Sealed("A", {{"K", "first"}});
    const std::string plainSecond = Sealed("B", {{"K", "second"}});
    const std::string first = Sealed("A", {{"K", "first"}}, sender_.get());
    const std::string second = Sealed("B", {{"K", "second"}}, sender_.get());
    ASSERT_NE(first, plainFirst);

    RecordingEntity entity;
    // The first codec is for receiving, the second for sending. The move leaves receiver_ empty,
    // so the bodies are opened below through entity.receiveCodec.
    entity.SetCodecs(std::move(receiver_), nullptr);
    // The second header arrives in pieces around its 41st byte.
    Feed(entity, first + second.substr(0, 40));
    // This byte completes the second header, which must be deciphered exactly once: running the
    // cipher over it again when the body arrives would garble it.
    Feed(entity, second.substr(40, 1));
    Feed(entity, second.substr(41));
    ASSERT_EQ(entity.texts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& plain = i == 0 ? plainFirst : plainSecond;
        const std::string& sealed = i == 0 ? first : second;
        EXPECT_TRUE(entity.headerFlags[i]);
        EXPECT_EQ(entity.texts[i].substr(0, 41), plain.substr(0, 41));
        EXPECT_EQ(entity.texts[i].substr(41), sealed.substr(41)) << "the body is left to the dispatcher";
        // Both headers were deciphered before this first body is opened, so a body must still open
        // after the codec has worked on a later message.
        entity.messages[i]->OpenBody(entity.receiveCodec.get());
        EXPECT_EQ(Wire(*entity.messages[i]), plain);
    }
}

TEST(JXReassembly, HeadersThatAreNoJXHeaderStopTheStream)
{
    const std::string good = Sealed("A");
    const std::string cases[] = {
        "<?xml version=\"1.0\" ?><VMXML><L>00x12</L>",  // not a number
        "<?xml version=\"1.0\" ?><VMXML><L>00040</L>",  // shorter than its own header
        "<?xml version=\"1.0\" ?><VMXML><L>00000</L>",  // never sent
        "<?xml version=\"1.0\" ?><VMXML><X>00100</X>",  // no L first
        "GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n------",
    };
    // With exactly 41 bytes the check of the header itself is reached. The good message behind it
    // shows that the reader does not skip ahead to the next valid header after the failure.
    for (const std::string& header : cases) {
        ASSERT_EQ(header.size(), 41u) << header;
        RecordingEntity entity;
        try {
            Feed(entity, header + good);
            ADD_FAILURE() << "accepted " << header;
        } catch (const protocol::ProtocolException& error) {
            EXPECT_EQ(error.Number(), protocol::ProtocolException::BadLength) << header;
        }
        EXPECT_TRUE(entity.texts.empty()) << header;
    }
}

// An interface that records what is dispatched and sent.
class RecordingInterface : public protocol::ProtocolInterface {
public:
    RecordingInterface()
    {
        Register("Ping", [this](protocol::ProtocolEntity*, protocol::Message* message) {
            ctl::String value;
            message->GetValue("K", value);
            dispatched.push_back(value);
        });
    }
    void SendBytes(protocol::ProtocolEntity*, std::unique_ptr<protocol::Message> message) override
    {
        sent.push_back(Wire(*message));
    }
    std::vector<std::string> dispatched;
    std::vector<std::string> sent;
};

class JXCodec : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = protocol::Codec::Interface();
        protocol::Codec::Install(&handlers_);
    }
    void TearDown() override
    {
        if (previous_)
            protocol::Codec::Install(previous_);
    }
    // Framing runs to the end of the bytes first, then the recorded messages are dispatched in
    // order of arrival. Clearing them keeps a second call from dispatching them again; the texts
    // stay.
    void Deliver(RecordingEntity& entity, const std::string& bytes)
    {
        Feed(entity, bytes);
        for (auto& message : entity.messages)
            protocol::Receive(&entity, message.get());
        entity.messages.clear();
    }
    RecordingInterface handlers_;
    protocol::ProtocolInterface* previous_ = nullptr;
};

TEST_F(JXCodec, PlainSendIsTheDocumentTextWithItsLength)
{
    RecordingEntity entity;
    auto message = std::make_unique<protocol::Message>(1, protocol::MakeVersion(1, 0, 40, 0), "Ping");
    message->SetValue("K", "v");
    // The message is not sealed here: Send has to fill in the length itself, and the bytes then
    // equal those of a message sealed by hand.
    protocol::Send(&entity, std::move(message));
    ASSERT_EQ(handlers_.sent.size(), 1u);
    EXPECT_EQ(handlers_.sent[0], Sealed("Ping", {{"K", "v"}}));
}

TEST_F(JXCodec, MessagesAreDispatchedByName)
{
    RecordingEntity entity;
    Deliver(entity, Sealed("Ping", {{"K", "1"}}) + Sealed("Ping", {{"K", "2"}}));
    EXPECT_EQ(handlers_.dispatched, (std::vector<std::string>{"1", "2"}));
}

TEST_F(JXCodec, UnknownMissingOrBrokenNamesRaiseTheirErrors)
{
    struct Case {
        std::string bytes;
        protocol::ProtocolException::Error error;
    };
    std::string noNul = Sealed("Ping");
    // Only the closing NUL is replaced, so the length still fits and framing accepts the message;
    // the error comes from Receive.
    noNul.back() = '>';
    protocol::Message nameless(1, protocol::MakeVersion(1, 0, 40, 0), "Ping");
    nameless.RemoveValue("MID");
    nameless.Seal(nullptr);
    // An empty MID counts as a name without a handler, while an absent MID makes the message
    // itself bad.
    const Case cases[] = {
        {Sealed("Pong"), protocol::ProtocolException::NoHandler},
        {Sealed(""), protocol::ProtocolException::NoHandler},
        {Wire(nameless), protocol::ProtocolException::BadMessage},
        {noNul, protocol::ProtocolException::BadMessage},
    };
    for (const Case& c : cases) {
        RecordingEntity entity;
        // Framing stands outside the try block, since these messages all have valid headers and
        // only the dispatch may throw.
        Feed(entity, c.bytes);
        ASSERT_EQ(entity.messages.size(), 1u);
        try {
            protocol::Receive(&entity, entity.messages[0].get());
            ADD_FAILURE() << c.bytes;
        } catch (const protocol::ProtocolException& error) {
            EXPECT_EQ(error.Number(), c.error) << c.bytes;
        }
    }
    EXPECT_TRUE(handlers_.dispatched.empty());
}

TEST_F(JXCodec, UnknownNameReportsTheNameInItsText)
{
    RecordingEntity entity;
    Feed(entity, Sealed("Pong"));
    try {
        protocol::Receive(&entity, entity.messages[0].get());
        FAIL();
    } catch (const protocol::ProtocolException& error) {
        EXPECT_STREQ(error.what(), "Can not find a handler on Pong message.");
    }
}

TEST_F(JXCodec, CipheredMessagesTravelAsHeaderAndBodyBlocks)
{
    ctl::SecurityCodec::Initialize(1);
        ASSERT_NE(ctl::SecurityCodec::AvailableProviders(), 0u);
    std::unique_ptr<ctl::SecurityCodec> sendKey, receiveKey;
    ASSERT_TRUE(jxtest::SessionPair(sendKey, receiveKey));
    RecordingEntity sender;
    sender.SetCodecs(nullptr, std::move(sendKey));
    for (const char* value : {"1", "22"}) {
        auto message = std::make_unique<protocol::Message>(1, protocol::MakeVersion(1, 0, 40, 0), "Ping");
        message->SetValue("K", value);
        protocol::Send(&sender, std::move(message));
    }
    ASSERT_EQ(handlers_.sent.size(), 2u);
    EXPECT_EQ(handlers_.sent[0].find("Ping"), std::string::npos);

    RecordingEntity receiver;
    receiver.SetCodecs(std::move(receiveKey), nullptr);
    // Both messages arrive in one read, so the second header can be found only through the
    // deciphered length of the first.
    Deliver(receiver, handlers_.sent[0] + handlers_.sent[1]);
    EXPECT_EQ(handlers_.dispatched, (std::vector<std::string>{"1", "22"}));
}

}  // namespace
