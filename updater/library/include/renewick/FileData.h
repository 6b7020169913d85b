#pragma once

#include <cstdint>

#include "ctl/String.h"

namespace ctl {

// One file of an archive listing, or one file looked for on disk.
class FileData {
public:
    // Only the name: not present, size 0.
    explicit FileData(const String& fileName) : name(fileName) {}
    FileData(const FileData&) = default;
    FileData& operator=(const FileData&) = default;
    virtual ~FileData() = default;

    String name;
    bool present = false;
    std::uint32_t size = 0;  // bytes when present, else 0
};

}  // namespace ctl
