/*
 * Passes a connection's receive and send ciphers into its ownership, replacing any earlier pair.
 */
#include "zqk/ZQKConnection.h"

#include <utility>

namespace qsp {

void ZQKConnection::SetCodecs(std::unique_ptr<ZQKCipher> receive, std::unique_ptr<ZQKCipher> send) {
    receiveCodec_ = std::move(receive);
    sendCodec_ = std::move(send);
}

}  // namespace qsp
