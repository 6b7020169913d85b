// Feeds arbitrary bytes to ZQK reassembly, split into reads of varying sizes,
// and decodes them as each message class. Every decoded message is printed
// and encoded again, and must encode to the length it reports.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "zqk/SessionMessages.h"
#include "zqk/StatusMessages.h"
#include "zqk/ZQKCodec.h"
#include "zqk/ZQKCodecException.h"
#include "zqk/ZQKInterface.h"
#include "zqk/ZQKMessageTable.h"

namespace {

using namespace qsp;

void Exercise(ZQKMessage& message) {
    ctl::String text;
    message.Dump(text);
    const std::uint32_t expected = message.GetSize();
    message.Encode();
    if (message.GetType() != 0 && message.size != expected) {
        std::abort();
    }
}

class ExercisingInterface : public ZQKInterface {
public:
    int SendRaw(ZQKConnection&, const ZQKMessage& message) override { return static_cast<int>(message.size); }
#define EXERCISE(Class) \
    int On##Class(ZQKConnection&, std::unique_ptr<Class> message) override { Exercise(*message); return 0; }
    EXERCISE(AgentLoginConfirmation)
    EXERCISE(AgentLoginRejected)
    EXERCISE(AgentLoginRequest)
    EXERCISE(AgentLogoffConfirmation)
    EXERCISE(ChangeStatusConfirmation)
    EXERCISE(ChangeStatusRejected)
    EXERCISE(ClientRegistrationConfirmation)
    EXERCISE(ClientRegistrationRejected)
    EXERCISE(ClientRegistrationRequest)
    EXERCISE(Disconnect)
    EXERCISE(DisconnectAgent)
    EXERCISE(InitSessionRequest)
    EXERCISE(InitSessionResponse)
    EXERCISE(OnlineStatusUpdate)
    EXERCISE(QueueStatus)
    EXERCISE(UserDataUpdateRequest)
    EXERCISE(UserDataUpdateResponse)
#undef EXERCISE
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ExercisingInterface handlers;
    RegisterInterface(&handlers);

    // Every class decodes the bytes as a frame of its own.
    for (const ZQKMessageType& type : MessageTypes()) {
        if (type.create != nullptr) {
            auto message = type.create();
            message->Append(data, static_cast<std::uint32_t>(size));
            message->Decode();
            Exercise(*message);
        }
    }

    // The first byte picks the read sizes; the rest is the stream.
    if (size == 0) {
        return 0;
    }
    const std::size_t step = 1 + data[0] % 64;
    ZQKConnection connection;
    try {
        for (std::size_t at = 1; at < size; at += step) {
            const std::size_t piece = step < size - at ? step : size - at;
            OnBytesReceived(connection, data + at, static_cast<std::uint32_t>(piece));
        }
    } catch (const ZQKCodecException&) {
        // The stream ends here, as the channel closes the connection.
    }
    return 0;
}
