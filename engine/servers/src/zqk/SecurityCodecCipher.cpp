/*
 * Fits a platform codec to the cipher interface, handing buffer and length on unchanged and
 * returning the codec's own result.
 */
#include "corvex/servers/zqk/SecurityCodecCipher.h"

#include "platform/crypto/Algorithms.h"

namespace qsp {

bool SecurityCodecCipher::EncryptBlock(std::uint8_t* bytes, std::uint32_t length) {
    return codec_->EncryptBlock(bytes, length);
}

bool SecurityCodecCipher::DecryptBlock(std::uint8_t* bytes, std::uint32_t length) {
    return codec_->DecryptBlock(bytes, length);
}

// The code belongs to the crypto layer, not to codec_, so read it directly after the failed call.
std::int32_t SecurityCodecCipher::LastError() const {
    return static_cast<std::int32_t>(platform::crypto::LastError());
}

}  // namespace qsp
