// Messages per second through the ZQK codec, for the stream a signed-in agent
// sees: keep-alives, status changes, presence updates of ten users, queue
// status and now and then a profile update or a sign-in confirmation.
// Run with and without the session cipher (RC4, as the server chooses it).
//
// The ciphering of built frames alone (SealUnseal: header and body of each frame
// enciphered and deciphered as the send and receive paths do) is measured beside
// OpenSSL's RC4 over the same blocks, each started from the keyed state as every
// final block is (RawRc4SameBlocks), and beside one RC4 stream over the same
// bytes (RawRc4OneStream). RawRc4SendBlocks is the anchor of the ciphered
// EncodeFrameCipher: the blocks that one round sends.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ctl/SecurityCodec.h"
#include "corvex/servers/zqk/SessionMessages.h"
#include "corvex/servers/zqk/StatusMessages.h"
#include "corvex/servers/zqk/ZQKCodec.h"
#include "corvex/servers/zqk/ZQKCipher.h"
#include "corvex/servers/zqk/ZQKInterface.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/rc4.h>

namespace {

using namespace qsp;

// Keeps the key container of the benchmark away from the user's.
void UseTemporaryKeyStore() {
    static const bool done = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("zqk-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        return ctl::SecurityCodec::Initialize(1);
    }();
    (void)done;
}

std::unique_ptr<ctl::SecurityCodec> SessionCodec(const ctl::MemoryBuffer& sessionKey) {
    auto codec = std::make_unique<ctl::SecurityCodec>();
    codec->ImportSessionKey(sessionKey);
    return codec;
}

void UseSessionCipher(ZQKConnection& connection) {
    UseTemporaryKeyStore();
    static const ctl::MemoryBuffer sessionKey = [] {
        ctl::MemoryBuffer exchangeKey;
        ctl::SecurityCodec::ExportExchangeKey(exchangeKey);
        ctl::SecurityCodec generator;
        generator.GenerateSessionKey(ctl::CALG_RC4, 2);
        generator.ImportKey(exchangeKey, 2);
        ctl::MemoryBuffer wireForm;
        generator.ExportSessionKey(wireForm);
        return wireForm;
    }();
    connection.SetCodecs(SessionCodec(sessionKey), SessionCodec(sessionKey));
}

// The messages of one round of the stream, 20 in all.
std::vector<std::unique_ptr<ZQKMessage>> TypicalRound() {
    std::vector<std::unique_ptr<ZQKMessage>> round;
    for (int i = 0; i < 6; ++i) {
        round.push_back(std::make_unique<IAmAlive>());
        round.push_back(std::make_unique<AreYouAlive>());
    }
    for (int i = 0; i < 3; ++i) {
        auto update = std::make_unique<OnlineStatusUpdate>();
        update->Count = 10;
        const std::vector<std::uint8_t> records(10 * OnlineStatusUpdate::RecordSize, 0x41);
        update->Data.Append(records.data(), static_cast<std::uint32_t>(records.size()));
        round.push_back(std::move(update));
    }
    auto status = std::make_unique<ChangeStatusRequest>();
    status->Flags = ZQKStatus::AvaliableForContactCenter | ZQKStatus::AvaliableForCommCenter;
    round.push_back(std::move(status));
    auto confirmed = std::make_unique<ChangeStatusConfirmation>();
    confirmed->Flags = ZQKStatus::AvaliableForContactCenter;
    round.push_back(std::move(confirmed));
    auto queue = std::make_unique<QueueStatus>();
    queue->PositionInQueue = 4;
    queue->EstimatedWaitTime = 90;
    queue->QueueType = QueueStatus::eContactCenterGroupQueue;
    round.push_back(std::move(queue));
    auto user = std::make_unique<UserDataUpdateRequest>();
    user->FirstName = "Margarethe";
    user->LastName = "Lindqvist";
    user->Address = "Storgatan 12";
    user->City = "Uppsala";
    user->Country = "Sweden";
    user->BusinessPhone = "+46 18 555 01 23";
    user->EMail = "margarethe.lindqvist@example.org";
    user->BusySignalMsg = "I am on another call; please leave a message.";
    round.push_back(std::move(user));
    auto login = std::make_unique<AgentLoginConfirmation>();
    login->SiteID = 17;
    login->ContactCenterGroupName = "Support";
    login->ContactCenterGroupDescription = "First-line support";
    login->Departments = "<DEP.COUNT>1</DEP.COUNT><1.DEP.CAPT>Sales</1.DEP.CAPT><1.DEP.DESC>Sales</1.DEP.DESC>";
    round.push_back(std::move(login));
    return round;
}

// Counts what it is handed; writes nowhere.
class CountingInterface : public ZQKInterface {
public:
    CountingInterface() { RegisterInterface(this); }
    ~CountingInterface() override { UnregisterInterface(); }

    int SendRaw(ZQKConnection&, const ZQKMessage& message) override {
        bytes += message.size;
        if (keep) {
            stream.insert(stream.end(), message.data, message.data + message.size);
        }
        return static_cast<int>(message.size);
    }
#define COUNT(Class) \
    int On##Class(ZQKConnection&, std::unique_ptr<Class>) override { return ++received; }
    COUNT(IAmAlive)
    COUNT(AreYouAlive)
    COUNT(OnlineStatusUpdate)
    COUNT(ChangeStatusRequest)
    COUNT(ChangeStatusConfirmation)
    COUNT(QueueStatus)
    COUNT(UserDataUpdateRequest)
    COUNT(AgentLoginConfirmation)
#undef COUNT

    std::uint64_t bytes = 0;
    int received = 0;
    bool keep = false;
    std::vector<std::uint8_t> stream;
};

void BM_EncodeFrameCipher(benchmark::State& state) {
    CountingInterface handlers;
    ZQKConnection connection;
    if (state.range(0) != 0) {
        UseSessionCipher(connection);
    }
    auto round = TypicalRound();
    for (auto _ : state) {
        for (auto& message : round) {
            benchmark::DoNotOptimize(SendMessage(connection, *message));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * round.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(handlers.bytes));
}
BENCHMARK(BM_EncodeFrameCipher)->Arg(0)->Arg(1)->ArgName("ciphered");

void BM_ReassembleDecipherDecode(benchmark::State& state) {
    CountingInterface handlers;
    ZQKConnection sender;
    ZQKConnection receiver;
    if (state.range(0) != 0) {
        UseSessionCipher(sender);
        UseSessionCipher(receiver);
    }
    // 50 rounds of the stream, as the server sends them.
    handlers.keep = true;
    auto round = TypicalRound();
    for (int i = 0; i < 50; ++i) {
        for (auto& message : round) {
            SendMessage(sender, *message);
        }
    }
    handlers.keep = false;
    const std::vector<std::uint8_t> stream = std::move(handlers.stream);

    for (auto _ : state) {
        // In reads of at most 4096 bytes, as the channel takes them off the socket.
        for (std::size_t at = 0; at < stream.size(); at += 4096) {
            const std::size_t piece = std::min<std::size_t>(4096, stream.size() - at);
            OnBytesReceived(receiver, stream.data() + at, static_cast<std::uint32_t>(piece));
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 50 * round.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    if (handlers.received != static_cast<int>(state.iterations() * 50 * round.size())) {
        state.SkipWithError("messages lost in reassembly");
    }
}
BENCHMARK(BM_ReassembleDecipherDecode)->Arg(0)->Arg(1)->ArgName("ciphered");

// The frames of one round, encoded once: the built messages the cipher works on.
std::vector<std::unique_ptr<ZQKMessage>> EncodedRound() {
    auto round = TypicalRound();
    for (auto& message : round) {
        message->Clear();
        message->Encode();
    }
    return round;
}

std::int64_t RoundBytes(const std::vector<std::unique_ptr<ZQKMessage>>& round) {
    std::int64_t bytes = 0;
    for (const auto& message : round) {
        bytes += message->size;
    }
    return bytes;
}

// Header and body of every frame enciphered in place, then deciphered again.
void BM_SealUnseal(benchmark::State& state) {
    ZQKConnection connection;
    UseSessionCipher(connection);
    ZQKCipher& send = *connection.SendCodec();
    ZQKCipher& receive = *connection.ReceiveCodec();
    auto round = EncodedRound();
    constexpr std::uint32_t header = ZQKMessage::HeaderSize;
    for (auto _ : state) {
        for (auto& message : round) {
            std::uint8_t* frame = message->data;
            const std::uint32_t body = message->size - header;
            bool ok = send.EncryptBlock(frame, header) && send.EncryptBlock(frame + header, body);
            ok = receive.DecryptBlock(frame, header) && receive.DecryptBlock(frame + header, body) && ok;
            benchmark::DoNotOptimize(ok);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * round.size()));
    state.SetBytesProcessed(state.iterations() * 2 * RoundBytes(round));
}
BENCHMARK(BM_SealUnseal);

const unsigned char kRawKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// One final block: RC4 from the keyed state over the bytes.
void RawBlock(const RC4_KEY& keyed, RC4_KEY& work, std::uint8_t* bytes, std::uint32_t length) {
    if (length == 0) {
        return;
    }
    work = keyed;
    RC4(&work, length, bytes, bytes);
}

void BM_RawRc4SameBlocks(benchmark::State& state) {
    RC4_KEY keyed;
    RC4_set_key(&keyed, sizeof kRawKey, kRawKey);
    RC4_KEY work;
    auto round = EncodedRound();
    constexpr std::uint32_t header = ZQKMessage::HeaderSize;
    for (auto _ : state) {
        for (auto& message : round) {
            std::uint8_t* frame = message->data;
            const std::uint32_t body = message->size - header;
            for (int pass = 0; pass < 2; ++pass) {
                RawBlock(keyed, work, frame, header);
                RawBlock(keyed, work, frame + header, body);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * round.size()));
    state.SetBytesProcessed(state.iterations() * 2 * RoundBytes(round));
}
BENCHMARK(BM_RawRc4SameBlocks);

void BM_RawRc4OneStream(benchmark::State& state) {
    RC4_KEY key;
    RC4_set_key(&key, sizeof kRawKey, kRawKey);
    auto round = EncodedRound();
    for (auto _ : state) {
        for (auto& message : round) {
            for (int pass = 0; pass < 2; ++pass) {
                RC4(&key, message->size, message->data, message->data);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * round.size()));
    state.SetBytesProcessed(state.iterations() * 2 * RoundBytes(round));
}
BENCHMARK(BM_RawRc4OneStream);

// The anchor of the ciphered send: the blocks SendMessage enciphers, once each.
void BM_RawRc4SendBlocks(benchmark::State& state) {
    RC4_KEY keyed;
    RC4_set_key(&keyed, sizeof kRawKey, kRawKey);
    RC4_KEY work;
    auto round = EncodedRound();
    constexpr std::uint32_t header = ZQKMessage::HeaderSize;
    for (auto _ : state) {
        for (auto& message : round) {
            RawBlock(keyed, work, message->data, header);
            RawBlock(keyed, work, message->data + header, message->size - header);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * round.size()));
    state.SetBytesProcessed(state.iterations() * RoundBytes(round));
}
BENCHMARK(BM_RawRc4SendBlocks);

}  // namespace

#pragma GCC diagnostic pop
