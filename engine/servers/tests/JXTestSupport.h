#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ctl/MemoryBuffer.h"
#include "ctl/SecurityCodec.h"
#include "corvex/servers/jx/Message.h"
#include "corvex/servers/jx/ProtocolEntity.h"

namespace jxtest {

// The bytes of a message as they travel.
inline std::string Wire(const protocol::Message& message)
{
    return std::string(reinterpret_cast<const char*>(message.data), message.size);
}

// A sealed message with the given keys after MID.
inline std::string Sealed(const char* name, const std::vector<std::pair<std::string, std::string>>& keys = {},
                          ctl::SecurityCodec* codec = nullptr)
{
    protocol::Message message(1, protocol::MakeVersion(1, 0, 40, 0), name);
    for (const auto& [key, value] : keys)
        message.SetValue(key, value.c_str());
    message.Seal(codec);
    return Wire(message);
}

// Two codecs loaded with one fresh RC4 session key, as both ends of a
// connection hold it. Needs the security codec initialised.
inline bool SessionPair(std::unique_ptr<ctl::SecurityCodec>& first, std::unique_ptr<ctl::SecurityCodec>& second)
{
    first = std::make_unique<ctl::SecurityCodec>();
    second = std::make_unique<ctl::SecurityCodec>();
    ctl::MemoryBuffer ownKey, wrapped;
    return ctl::SecurityCodec::ExportExchangeKey(ownKey) && first->ImportKey(ownKey, 1) &&
           first->GenerateSessionKey(ctl::CALG_RC4, 1) && first->ExportSessionKey(wrapped) &&
           second->ImportSessionKey(wrapped);
}

// An entity that keeps every message handed to it, with its text as it came.
class RecordingEntity : public protocol::ProtocolEntity {
public:
    void OnMessage(std::unique_ptr<protocol::Message> message) override
    {
        texts.push_back(Wire(*message));
        headerFlags.push_back(message->headerDeciphered);
        messages.push_back(std::move(message));
    }

    std::vector<std::unique_ptr<protocol::Message>> messages;
    std::vector<std::string> texts;
    std::vector<bool> headerFlags;
};

}  // namespace jxtest
