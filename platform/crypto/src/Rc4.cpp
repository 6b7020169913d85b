#include "platform/crypto/Rc4.h"

#include <openssl/crypto.h>

#include <cassert>

// RC4 is only offered through the legacy provider on the EVP interface; the low-level
// functions are always built into libcrypto, need no provider module at run time and
// let a keyed state be copied, which the final-block semantics of session keys need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/rc4.h>

namespace platform::crypto {

struct Rc4::State {
    RC4_KEY key;
};

Rc4::Rc4(ByteView key) : state_(std::make_unique<State>())
{
    assert(!key.empty() && key.size() <= 256);
    RC4_set_key(&state_->key, static_cast<int>(key.size()), key.data());
}

Rc4::Rc4(const Rc4& other) : state_(std::make_unique<State>(*other.state_)) {}

Rc4& Rc4::operator=(const Rc4& other)
{
    *state_ = *other.state_;
    return *this;
}

Rc4::~Rc4()
{
    OPENSSL_cleanse(state_.get(), sizeof(State));
}

void Rc4::Apply(std::span<std::uint8_t> bytes)
{
    if (!bytes.empty())
        RC4(&state_->key, bytes.size(), bytes.data(), bytes.data());
}

}  // namespace platform::crypto

#pragma GCC diagnostic pop
