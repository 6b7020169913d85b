#pragma once

#include <cstdint>

#include "ctl/String.h"

namespace ctl {

// A four-part dotted version such as 1.0.0043.0.
class VersionInfo {
public:
    VersionInfo() = default;
    virtual ~VersionInfo() = default;

    // Reads up to four dotted decimal parts into major, minor, build and
    // revision, stopping at the first letter or byte above 127. True when three
    // or four parts were read; the parts read before a stop keep their new
    // values, the others their old ones.
    bool Parse(const String& text);

    // Parse, with all four parts 0 when the text has fewer than three parts.
    void Set(const String& text);

    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;
};

}  // namespace ctl
