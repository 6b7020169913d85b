#pragma once

#include <cstdint>

#include "ctl/MemoryBuffer.h"

namespace h323 {

// A call or conference identifier of H.225.0: 16 octets made from the UTC time,
// a process-wide clock sequence and random numbers, laid out as a version-1
// identifier whose time counts 10-microsecond units. No octet of a new
// identifier is zero: a zero is stored as 0x30.
class H323Guid : public ctl::MemoryBuffer {
public:
    // Makes a new identifier from the stack's clock and random source.
    H323Guid();
    H323Guid(const H323Guid&) = default;
    ~H323Guid() override;

    H323Guid& operator=(const H323Guid&) = default;
    // Takes over the octets of a received identifier as they are.
    H323Guid& operator=(const ctl::MemoryBuffer& octets);

    // Stores the octet when the index lies inside the identifier.
    void SetByte(unsigned char value, std::uint32_t index);
};

}  // namespace h323
