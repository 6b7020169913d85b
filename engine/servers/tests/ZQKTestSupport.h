#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "zqk/ZQKCipher.h"
#include "zqk/ZQKMessage.h"

namespace zqktest {

using Bytes = std::vector<std::uint8_t>;

// "0A 00 ff" -> {0x0A, 0x00, 0xFF}; blanks and line breaks are ignored.
inline Bytes Hex(const std::string& text) {
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
            if (digits.size() == 2) {
                bytes.push_back(static_cast<std::uint8_t>(std::strtoul(digits.c_str(), nullptr, 16)));
                digits.clear();
            }
        }
    }
    return bytes;
}

inline Bytes BytesOf(const ctl::MemoryBuffer& buffer) {
    return {buffer.data, buffer.data + buffer.size};
}

inline ctl::MemoryBuffer Blob(const Bytes& bytes) {
    return ctl::MemoryBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The GUID whose 16 bytes on the wire are 01 02 ... 10.
inline ctl::GlobalUniqueId SampleGuid() {
    ctl::GlobalUniqueId id;
    id.Data1 = 0x04030201;
    id.Data2 = 0x0605;
    id.Data3 = 0x0807;
    for (int i = 0; i < 8; ++i) {
        id.Data4[i] = static_cast<std::uint8_t>(9 + i);
    }
    return id;
}
inline const char* SampleGuidHex() { return "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"; }
inline const char* SampleGuidText() { return "04030201-0605-0807-090A-0B0C0D0E0F10"; }

// A factory of messages of class M in the state that `setup` gives them.
template <class M, class Setup>
std::function<std::unique_ptr<qsp::ZQKMessage>()> Made(Setup setup) {
    return [setup] {
        auto message = std::make_unique<M>();
        setup(*message);
        return message;
    };
}

template <class M>
std::unique_ptr<M> DecodedFrom(const Bytes& bytes) {
    auto message = std::make_unique<M>();
    message->Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    message->Decode();
    return message;
}

// A stand-in for a stream cipher whose every call is a final block: each call
// XORs the bytes with a key stream that starts afresh. It counts its calls
// and can be told to fail.
class TestCipher : public qsp::ZQKCipher {
public:
    explicit TestCipher(std::uint8_t key = 0x5A) : key_(key) {}

    bool EncryptBlock(std::uint8_t* bytes, std::uint32_t length) override {
        ++encryptCalls;
        return Apply(bytes, length);
    }
    bool DecryptBlock(std::uint8_t* bytes, std::uint32_t length) override {
        ++decryptCalls;
        if (length == qsp::ZQKMessage::HeaderSize) {
            ++headerDecryptCalls;
        }
        return Apply(bytes, length);
    }
    std::int32_t LastError() const override { return fail ? 87 : 0; }

    int encryptCalls = 0;
    int decryptCalls = 0;
    int headerDecryptCalls = 0;
    bool fail = false;

private:
    bool Apply(std::uint8_t* bytes, std::uint32_t length) {
        if (fail) {
            return false;
        }
        for (std::uint32_t i = 0; i < length; ++i) {
            bytes[i] ^= static_cast<std::uint8_t>(key_ + i * 7);
        }
        return true;
    }

    std::uint8_t key_;
};

}  // namespace zqktest
