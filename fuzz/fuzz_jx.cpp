// Feeds arbitrary bytes, in pieces whose size the first byte chooses, into a JX
// entity's reassembly, and dispatches every message it completes the way a
// channel does: the handlers read typed values as the registration reads them.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/XMLException.h"
#include "corvex/servers/jx/Codec.h"
#include "corvex/servers/jx/ProtocolEntity.h"
#include "corvex/servers/jx/ProtocolException.h"
#include "corvex/servers/jx/ProtocolInterface.h"

namespace {

class FuzzInterface : public protocol::ProtocolInterface {
public:
    FuzzInterface()
    {
        Register("RegisterRS", [](protocol::ProtocolEntity*, protocol::Message* message) {
            ctl::GlobalUniqueId id;
            ctl::String text;
            std::uint16_t port = 0;
            bool flag = false;
            try {
                message->GetValue("CID", id);
                message->GetValue("S.IP", text);
                message->GetValue("S.PORT", port);
                message->GetValue("APP.UPAV", flag);
            } catch (const ctl::XMLException&) {
            }
        });
        Register("InitialConnectRS", [](protocol::ProtocolEntity*, protocol::Message* message) {
            ctl::MemoryBuffer blob;
            try {
                message->GetValue("APP.SK", blob);
            } catch (const ctl::XMLException&) {
            }
        });
    }
    void SendBytes(protocol::ProtocolEntity*, std::unique_ptr<protocol::Message>) override {}
};

class FuzzEntity : public protocol::ProtocolEntity {
public:
    void OnMessage(std::unique_ptr<protocol::Message> message) override
    {
        try {
            protocol::Receive(this, message.get());
        } catch (const protocol::ProtocolException&) {
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzInterface handlers;
    protocol::Codec::Install(&handlers);
    if (size == 0)
        return 0;
    const std::size_t piece = data[0] == 0 ? size : data[0];
    FuzzEntity entity;
    try {
        for (std::size_t at = 1; at < size; at += piece) {
            const std::size_t length = at + piece <= size ? piece : size - at;
            protocol::FeedBytes(&entity, data + at, static_cast<std::uint32_t>(length));
        }
    } catch (const protocol::ProtocolException&) {
        // A header that is no JX header ends the stream, as it ends a channel.
    }
    return 0;
}
