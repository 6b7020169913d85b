#pragma once

#include <cstddef>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"

namespace ctl {

// Base64 with the standard alphabet and a CR LF after every 76 output
// characters (every 57 input bytes), as the binary values of request documents
// carry it.
class Base64 {
public:
    // Characters needed to encode n bytes, with room to spare as the encoder asks.
    static std::size_t EncodedCapacity(std::size_t n);
    // Bytes of room the decoder asks for a text of that length.
    static std::size_t DecodedCapacity(std::size_t textLength);

    // Writes the characters for n bytes and returns their number; 0 (and nothing
    // written) when n is 0 or the capacity is below EncodedCapacity(n).
    static std::size_t Encode(const void* bytes, std::size_t n, char* out, std::size_t capacity);
    // Encodes all size bytes; the text is assigned only when the result is not 0.
    static std::size_t Encode(const MemoryBuffer& bytes, String& text);

    // Decodes the text and returns the number of bytes written; 0 when the
    // capacity is below DecodedCapacity(length). Characters outside the
    // alphabet and '=' are skipped wherever they stand. The last group of 4 or
    // fewer characters gives its first byte, its second unless its third
    // character is '=' and its third unless its fourth is '='; an incomplete
    // last group gives the bytes its characters hold completely (1 byte for 2
    // characters, 2 for 3, none for a single character). An '=' before the last
    // group counts as zero bits.
    static std::size_t Decode(const char* text, std::size_t length, void* out, std::size_t capacity);
    // Empties the buffer, then decodes the text into it; returns the bytes written.
    static std::size_t Decode(const String& text, MemoryBuffer& bytes);
};

}  // namespace ctl
