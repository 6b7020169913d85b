#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace qsp {

class ZQKConnection;
class ZQKInterface;
class ZQKMessage;

enum class ZQKDirection : std::uint8_t {
    Sent,      // built and sent by the engine
    Received,  // sent by the server and handed on by the engine
    Defined,   // neither: decoded and dropped when one arrives
};

// One row of the message table: what the dispatcher needs to know of an id.
struct ZQKMessageType {
    std::uint16_t id;
    const char* name;
    ZQKDirection direction;
    // Builds the typed message from a complete generic one (taking over its
    // buffer), decodes it and calls its handler.
    int (*dispatch)(ZQKInterface& handlers, ZQKConnection& connection, std::unique_ptr<ZQKMessage> generic);
    // Creates an empty message of the id's class.
    std::unique_ptr<ZQKMessage> (*create)();
};

constexpr std::uint16_t ZQKLastMessageId = 71;

// All 71 rows in id order.
std::span<const ZQKMessageType> MessageTypes();
// The row of an id, or nullptr for an id outside 1 to 71.
const ZQKMessageType* FindMessageType(std::uint32_t id);

}  // namespace qsp
