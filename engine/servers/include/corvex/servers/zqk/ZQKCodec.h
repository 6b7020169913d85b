#pragma once

// The ZQK codec: the send path, reassembly of received bytes into frames, and
// the dispatcher that turns each frame into its message and hands it to the
// registered handler interface. One registered interface serves every
// connection of the process.

#include <cstdint>
#include <memory>

#include "corvex/servers/zqk/ZQKCipher.h"
#include "corvex/servers/zqk/ZQKConnection.h"
#include "corvex/servers/zqk/ZQKMessage.h"

namespace qsp {

class ZQKInterface;

// Frames longer than this are refused: nothing the protocol carries comes
// near it, and a peer must not make the receive buffer grow without bound.
constexpr std::uint32_t MaxFrameLength = 1024 * 1024;

// Stores the interface that every connection's messages go to (replacing an
// earlier one); called before any connection exists.
void RegisterInterface(ZQKInterface* handlers);
void UnregisterInterface();

// Encodes the message, enciphers header and body when the connection has a
// send codec, and writes it with the interface's `SendRaw`; returns what that
// returns (0 when no interface is registered). The caller keeps the message.
// Throws ZQKCodecException 3 or 4 when enciphering fails; nothing is sent then.
int SendMessage(ZQKConnection& connection, ZQKMessage& message);

// Feeds one read of received bytes into the connection's reassembly and
// dispatches every frame that it completes, in order. Throws
// ZQKCodecException for a frame length that cannot be (7), a cipher failure
// (5, 6) or an unknown id (2); the connection cannot go on after that.
void OnBytesReceived(ZQKConnection& connection, const std::uint8_t* bytes, std::uint32_t count);

// Deciphers the body of one complete frame, builds its typed message and
// calls its handler; returns the handler's result.
int Dispatch(ZQKConnection& connection, std::unique_ptr<ZQKMessage> generic);

// Reads the frame length of a message into `totalLength`, deciphering the 6
// header bytes in place first when a codec is given and they are not yet
// deciphered. With fewer than 6 bytes `totalLength` becomes 0.
void DecipherHeader(ZQKMessage& message, ZQKCipher* codec);

}  // namespace qsp
