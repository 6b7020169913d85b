#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ZQKTestSupport.h"
#include "ctl/SecurityCodec.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKCodec.h"
#include "corvex/servers/zqk/ZQKCodecException.h"
#include "corvex/servers/zqk/ZQKInterface.h"

using namespace qsp;
using namespace zqktest;

namespace {

// Two ends of one queue-server session, each connection holding one codec
// per direction, all four loaded with the same session key. What one end
// sends, the test hands to the other end's reassembly.
class TwoEnds : public ZQKInterface {
public:
    TwoEnds() { RegisterInterface(this); }
    ~TwoEnds() override { UnregisterInterface(); }

    int OnUserDataUpdateRequest(ZQKConnection& connection, std::unique_ptr<UserDataUpdateRequest> message) override {
        EXPECT_EQ(&connection, &server);
        userData.push_back(std::move(message));
        return 0;
    }
    int OnUserDataUpdateResponse(ZQKConnection& connection, std::unique_ptr<UserDataUpdateResponse> message) override {
        EXPECT_EQ(&connection, &engine);
        responses.push_back(message->IsSuccess);
        return 0;
    }
    int OnIAmAlive(ZQKConnection&, std::unique_ptr<IAmAlive>) override {
        ++alive;
        return 0;
    }
    int SendRaw(ZQKConnection& from, const ZQKMessage& message) override {
        wire.push_back(BytesOf(message));
        ZQKConnection& to = &from == &engine ? server : engine;
        OnBytesReceived(to, message.data, message.size);
        return static_cast<int>(message.size);
    }

    ZQKConnection engine;
    ZQKConnection server;
    std::vector<std::unique_ptr<UserDataUpdateRequest>> userData;
    std::vector<bool> responses;
    std::vector<Bytes> wire;
    int alive = 0;
};

// A session key in its wire form, wrapped for this user's own exchange key,
// as the server would send it.
ctl::MemoryBuffer MakeSessionKey(std::uint32_t algorithm, std::uint16_t provider) {
    ctl::MemoryBuffer exchangeKey;
    EXPECT_TRUE(ctl::SecurityCodec::ExportExchangeKey(exchangeKey));
    ctl::SecurityCodec generator;
    EXPECT_TRUE(generator.GenerateSessionKey(algorithm, provider));
    EXPECT_TRUE(generator.ImportKey(exchangeKey, provider));
    ctl::MemoryBuffer wireForm;
    EXPECT_TRUE(generator.ExportSessionKey(wireForm));
    return wireForm;
}

std::unique_ptr<ctl::SecurityCodec> Loaded(const ctl::MemoryBuffer& sessionKey) {
    auto codec = std::make_unique<ctl::SecurityCodec>();
    EXPECT_TRUE(codec->ImportSessionKey(sessionKey));
    return codec;
}

class ZQKSessionCipher : public testing::Test {
protected:
    // The providers are the process's: an earlier suite may have opened them
    // already.
    void SetUp() override
    {
        ctl::SecurityCodec::Initialize(1);
        ASSERT_NE(ctl::SecurityCodec::AvailableProviders(), 0u);
    }
    void TearDown() override { ctl::SecurityCodec::Finalize(); }
};

}  // namespace

TEST_F(ZQKSessionCipher, CipheredFramesRoundTripBetweenTwoConnectionsSharingASessionKey) {
    const ctl::MemoryBuffer sessionKey = MakeSessionKey(ctl::CALG_RC4, 1);
    TwoEnds ends;
    ends.engine.SetCodecs(Loaded(sessionKey), Loaded(sessionKey));
    ends.server.SetCodecs(Loaded(sessionKey), Loaded(sessionKey));

    UserDataUpdateRequest request;
    request.UserID = SampleGuid();
    request.FirstName = "Ada";
    request.EMail = "ada@example.org";
    request.TimeZone = 60;
    request.AfterHoursMsg = "Back at nine.";
    ASSERT_GT(SendMessage(ends.engine, request), 0);
    UserDataUpdateResponse response;
    response.IsSuccess = true;
    SendMessage(ends.server, response);
    IAmAlive alive;
    SendMessage(ends.engine, alive);
    SendMessage(ends.engine, alive);

    ASSERT_EQ(ends.userData.size(), 1u);
    EXPECT_TRUE(*ends.userData[0] == request);
    EXPECT_EQ(ends.responses, std::vector<bool>{true});
    EXPECT_EQ(ends.alive, 2);

    // On the wire nothing is plain, and each frame is as long as its plain form.
    request.Encode();
    ASSERT_EQ(ends.wire.size(), 4u);
    EXPECT_EQ(ends.wire[0].size(), request.size);
    EXPECT_NE(ends.wire[0], BytesOf(request));
    EXPECT_NE(Bytes(ends.wire[3].begin(), ends.wire[3].end()), Hex("06 00 00 00 25 00"));
    // Every call is a final block, so the same frame always looks the same.
    EXPECT_EQ(ends.wire[2], ends.wire[3]);
}

TEST_F(ZQKSessionCipher, ABlockCipherKeyCannotCipherAFrame) {
    // Only stream-cipher keys keep lengths; a block cipher's frame is refused.
    const ctl::MemoryBuffer sessionKey = MakeSessionKey(ctl::CALG_3DES, 2);  // the enhanced provider has 3DES
    TwoEnds ends;
    ends.engine.SetCodecs(nullptr, Loaded(sessionKey));
    IAmAlive alive;
    try {
        SendMessage(ends.engine, alive);
        FAIL() << "sent with a block cipher";
    } catch (const ZQKCodecException& failure) {
        EXPECT_EQ(failure.MessageNumber, ZQKCodecException::EncryptingHeaderFailed);
    }
    EXPECT_TRUE(ends.wire.empty());
}
