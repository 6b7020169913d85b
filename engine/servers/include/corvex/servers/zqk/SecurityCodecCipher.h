#pragma once

#include <memory>

#include "ctl/SecurityCodec.h"
#include "corvex/servers/zqk/ZQKCipher.h"

namespace qsp {

// A connection's cipher on the engine's security codec, loaded with the
// session key.
class SecurityCodecCipher final : public ZQKCipher {
public:
    explicit SecurityCodecCipher(std::unique_ptr<ctl::SecurityCodec> codec) : codec_(std::move(codec)) {}

    bool EncryptBlock(std::uint8_t* bytes, std::uint32_t length) override;
    bool DecryptBlock(std::uint8_t* bytes, std::uint32_t length) override;
    std::int32_t LastError() const override;

    ctl::SecurityCodec& Codec() const { return *codec_; }

private:
    std::unique_ptr<ctl::SecurityCodec> codec_;
};

}  // namespace qsp
