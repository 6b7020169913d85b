#pragma once

#include <memory>

#include "corvex/servers/zqk/ZQKInterface.h"

// The process's one handler interface of the ZQK codec: it hands every message
// the server sends to the handler of the same name of its ZQKChannel, and
// writes the channels' frames to their sockets. Messages of the other kinds
// (those the engine only sends or only defines) are dropped.
class ZQKProtocolInterface final : public qsp::ZQKInterface {
public:
    // The instance, made on the first call and registered with the codec on
    // each; every channel calls it before it can receive anything.
    static ZQKProtocolInterface& Instance();

    ZQKProtocolInterface();
    ~ZQKProtocolInterface() override;

#define ZQK_CHANNEL_HANDLER(Class) \
    int On##Class(qsp::ZQKConnection& connection, std::unique_ptr<qsp::Class> message) override;
#include "corvex/servers/zqk/ZQKChannelMessages.inc"
#undef ZQK_CHANNEL_HANDLER

    int SendRaw(qsp::ZQKConnection& connection, const qsp::ZQKMessage& message) override;
};
