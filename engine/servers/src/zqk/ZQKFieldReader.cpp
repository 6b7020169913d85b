/*
 * Decodes little-endian fields one after another from a block of bytes, sharing one offset between
 * the methods. A read returns false when its field is missing and then leaves the caller's value
 * alone, so defaults set beforehand survive. Apart from ReadRest, a failed read still moves the
 * offset, which keeps later fields from being read out of leftover bytes.
 */
#include "corvex/servers/zqk/ZQKFieldReader.h"

#include <cstring>
#include <limits>

#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"

namespace qsp {

namespace {

// Starts at the last byte, the most significant one: 34 12 gives 0x12 first and then 0x1234,
// whatever the byte order of the host.
template <typename T>
T LoadLittleEndian(const std::uint8_t* at) {
    std::uint64_t value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) {
        value = (value << 8) | at[i];
    }
    return static_cast<T>(value);
}

}  // namespace

// Stops at the largest 32-bit value, since a wrapped offset would point back into the block.
void ZQKFieldReader::Advance(std::uint64_t width) {
    const std::uint64_t next = offset_ + width;
    offset_ = next > std::numeric_limits<std::uint32_t>::max()
                  ? std::numeric_limits<std::uint32_t>::max()
                  : static_cast<std::uint32_t>(next);
}

bool ZQKFieldReader::Read(bool& value) {
    std::uint8_t byte = 0;
    if (!Read(byte)) {
        return false;
    }
    // Only 1 counts as true; 2 or 0xFF reads as false.
    value = byte == 1;
    return true;
}

template <typename T>
bool ZQKFieldReader::ReadFixed(T& value) {
    const bool present = Covers(sizeof(T));
    if (present) {
        value = LoadLittleEndian<T>(bytes_ + offset_);
    }
    // Moves on even when the field is missing. With 6 bytes and offset 4, a 32-bit read fails and
    // leaves the offset at 8, so a 16-bit field after it does not pick up the two remaining bytes.
    Advance(sizeof(T));
    return present;
}

bool ZQKFieldReader::Read(std::uint8_t& value) { return ReadFixed(value); }
bool ZQKFieldReader::Read(std::uint16_t& value) { return ReadFixed(value); }
bool ZQKFieldReader::Read(std::uint32_t& value) { return ReadFixed(value); }

bool ZQKFieldReader::Read(std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!ReadFixed(raw)) {
        return false;
    }
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool ZQKFieldReader::Read(double& value) {
    std::uint64_t bits = 0;
    if (!ReadFixed(bits)) {
        return false;
    }
    // Copies the bit pattern, as a numeric conversion would change the value.
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool ZQKFieldReader::Read(ctl::GlobalUniqueId& value) {
    const bool present = Covers(16);
    if (present) {
        const std::uint8_t* at = bytes_ + offset_;
        value.Data1 = LoadLittleEndian<std::uint32_t>(at);
        value.Data2 = LoadLittleEndian<std::uint16_t>(at + 4);
        value.Data3 = LoadLittleEndian<std::uint16_t>(at + 6);
        // The last eight bytes are an array and keep their order; only the three integers before
        // them are little-endian.
        std::memcpy(value.Data4, at + 8, 8);
    }
    Advance(16);
    return present;
}

bool ZQKFieldReader::FindTextEnd(std::uint32_t& end) const {
    if (offset_ >= size_) {
        return false;
    }
    const void* nul = std::memchr(bytes_ + offset_, 0, size_ - offset_);
    if (nul == nullptr) {
        return false;
    }
    // The end is counted from the start of the block, not from the offset.
    end = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - bytes_);
    return true;
}

bool ZQKFieldReader::Read(ctl::String& value) {
    std::uint32_t end = 0;
    if (FindTextEnd(end)) {
        // With "ab" at offset 10 the NUL is at 12, so two characters are taken and the offset
        // becomes 13, past the NUL.
        value.assign(reinterpret_cast<const char*>(bytes_ + offset_), end - offset_);
        offset_ = end + 1;
        return true;
    }
    PassMissingText();
    return false;
}

void ZQKFieldReader::PassMissingText() {
    // An absent text occupies the single NUL of its default; an unterminated
    // one runs to the end of the frame.
    if (offset_ >= size_) {
        Advance(1);
    } else {
        offset_ = size_;
    }
}

bool ZQKFieldReader::SkipText() {
    std::uint32_t end = 0;
    if (FindTextEnd(end)) {
        offset_ = end + 1;
        return true;
    }
    PassMissingText();
    return false;
}

bool ZQKFieldReader::ReadRest(ctl::MemoryBuffer& value) {
    if (offset_ >= size_) {
        return false;
    }
    // Append adds to what is there, so the old content is dropped first.
    value.size = 0;
    value.Append(bytes_ + offset_, size_ - offset_);
    offset_ = size_;
    return true;
}

bool ZQKFieldReader::Read(ctl::MemoryBuffer& value) {
    if (offset_ >= size_) {
        Advance(4);  // an absent blob occupies the count of its empty default
        return false;
    }
    std::uint32_t count = 0;
    if (Covers(4)) {
        count = LoadLittleEndian<std::uint32_t>(bytes_ + offset_);
    }
    // Added up in 64 bits: at offset 12 a count of 0xFFFFFFF8 gives 4294967304 and is refused,
    // where a 32-bit sum would wrap to 8 and pass.
    const std::uint64_t start = static_cast<std::uint64_t>(offset_) + 4;
    if (count > 0 && start + count > size_) {
        offset_ = size_;
        return false;
    }
    value.size = 0;
    value.Append(bytes_ + start, count);
    Advance(4 + static_cast<std::uint64_t>(count));
    return true;
}

}  // namespace qsp
