#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "corvex/servers/zqk/ZQKCipher.h"
#include "corvex/servers/zqk/ZQKMessage.h"
#include "corvex/servers/zqk/ZQKMessageTable.h"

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

// A message in a given state and the frame written out by hand from its layout.
struct EncodingCase {
    std::string name;
    std::function<std::unique_ptr<qsp::ZQKMessage>()> make;
    std::string hex;
    // Compares two messages of the case's class field by field.
    std::function<bool(const qsp::ZQKMessage&, const qsp::ZQKMessage&)> same;
};

template <class M, class Setup>
EncodingCase Case(std::string name, Setup setup, std::string hex) {
    return {std::move(name), Made<M>(setup), std::move(hex),
            [](const qsp::ZQKMessage& a, const qsp::ZQKMessage& b) {
                return static_cast<const M&>(a) == static_cast<const M&>(b);
            }};
}

template <class M>
EncodingCase Default(std::string hex) {
    return Case<M>(std::string(M::Name) + "Default", [](M&) {}, std::move(hex));
}

inline std::string EncodingCaseName(const testing::TestParamInfo<EncodingCase>& info) { return info.param.name; }

// Each group of messages instantiates the suite with its own table of cases.
class ZQKMessageEncoding : public testing::TestWithParam<EncodingCase> {};

// The case's message encodes to exactly its frame with one allocation, and
// the frame decodes, through the message table as the dispatcher builds it,
// to a message with the same fields and the same text.
inline void ExpectEncodesAndDecodesBack(const EncodingCase& c) {
    const Bytes expected = Hex(c.hex);

    auto message = c.make();
    message->Encode();
    EXPECT_EQ(BytesOf(*message), expected);
    EXPECT_EQ(message->totalLength, expected.size());
    EXPECT_EQ(message->GetSize(), expected.size());
    EXPECT_EQ(message->capacity, expected.size()) << "one allocation of the exact frame length";

    const qsp::ZQKMessageType* type = qsp::FindMessageType(message->GetType());
    ASSERT_NE(type, nullptr);
    auto decoded = type->create();
    decoded->Append(expected.data(), static_cast<std::uint32_t>(expected.size()));
    decoded->Decode();
    EXPECT_EQ(decoded->totalLength, expected.size());
    EXPECT_TRUE(c.same(*c.make(), *decoded));

    ctl::String original;
    ctl::String roundTripped;
    c.make()->Dump(original);
    decoded->Dump(roundTripped);
    EXPECT_EQ(roundTripped, original);

    // Encoding again starts from an empty frame.
    message->Encode();
    EXPECT_EQ(BytesOf(*message), expected);
}

// A message in a given state and its text form.
struct TextCase {
    std::string name;
    std::function<std::unique_ptr<qsp::ZQKMessage>()> make;
    std::string text;
};

template <class M, class Setup>
TextCase Text(std::string name, Setup setup, std::string text) {
    return {std::move(name), Made<M>(setup), std::move(text)};
}

inline std::string TextCaseName(const testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class ZQKMessageText : public testing::TestWithParam<TextCase> {};

inline void ExpectText(const TextCase& c) {
    ctl::String text = "left over";
    c.make()->Dump(text);
    EXPECT_EQ(text, c.text);
}

inline const std::string G = SampleGuidHex();
inline const std::string Z16 = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
inline const std::string GT = SampleGuidText();
inline const std::string Z = "00000000-0000-0000-0000-000000000000";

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
