#include "platform/crypto/Rc4.h"

#include <openssl/crypto.h>

#include <cassert>
#include <cstring>

// RC4 is only offered through the legacy provider on the EVP interface; the low-level
// functions are always built into libcrypto, need no provider module at run time and
// let a keyed state be copied, which the final-block semantics of session keys need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/rc4.h>

namespace platform::crypto {

// The running state, and the state as the key set it up.
struct Rc4::State {
    RC4_KEY key;
    RC4_KEY keyed;
};

Rc4::Rc4(ByteView key) : state_(std::make_unique<State>()), scratch_(std::make_unique<State>())
{
    assert(!key.empty() && key.size() <= 256);
    RC4_set_key(&state_->keyed, static_cast<int>(key.size()), key.data());
    state_->key = state_->keyed;
}

Rc4::Rc4(const Rc4& other) : state_(std::make_unique<State>(*other.state_)), scratch_(std::make_unique<State>()) {}

Rc4& Rc4::operator=(const Rc4& other)
{
    *state_ = *other.state_;
    return *this;
}

Rc4::~Rc4()
{
    OPENSSL_cleanse(state_.get(), sizeof(State));
    OPENSSL_cleanse(scratch_.get(), sizeof(State));
}

void Rc4::Apply(std::span<std::uint8_t> bytes)
{
    if (!bytes.empty())
        RC4(&state_->key, bytes.size(), bytes.data(), bytes.data());
}

void Rc4::ApplyFromStart(std::span<std::uint8_t> bytes) const
{
    if (bytes.empty())
        return;
    if (!scratchBusy_.test_and_set(std::memory_order_acquire)) {
        scratch_->key = state_->keyed;
        RC4(&scratch_->key, bytes.size(), bytes.data(), bytes.data());
        scratchBusy_.clear(std::memory_order_release);
        return;
    }
    // Another thread ciphers with this key right now.
    RC4_KEY own = state_->keyed;
    RC4(&own, bytes.size(), bytes.data(), bytes.data());
    OPENSSL_cleanse(&own, sizeof own);
}

}  // namespace platform::crypto

#pragma GCC diagnostic pop
