/*
 * Installs a connection's receive and send ciphers, wrapping security codecs in the cipher
 * interface first.
 */
#include "corvex/servers/zqk/ZQKConnection.h"

#include <utility>

#include "corvex/servers/zqk/SecurityCodecCipher.h"

namespace qsp {

// A null codec must stay null: the codec functions take a null cipher to mean that frames travel
// in the clear.
void ZQKConnection::SetCodecs(std::unique_ptr<ctl::SecurityCodec> receive,
                              std::unique_ptr<ctl::SecurityCodec> send) {
    SetCodecs(receive ? std::make_unique<SecurityCodecCipher>(std::move(receive)) : nullptr,
              send ? std::make_unique<SecurityCodecCipher>(std::move(send)) : nullptr);
}

void ZQKConnection::SetCodecs(std::unique_ptr<ZQKCipher> receive, std::unique_ptr<ZQKCipher> send) {
    receiveCodec_ = std::move(receive);
    sendCodec_ = std::move(send);
}

}  // namespace qsp
