#pragma once

#include <cstdint>
#include <filesystem>

#include "ctl/String.h"

namespace ctl {

// A settings file of sections and "key=value" lines (Zarno.INI, Keldor.INI).
// Section and key names are matched without regard to ASCII case and to blanks
// around them; values lose the blanks around them and one pair of enclosing
// quotes. A bare file name is looked up in the Windows directory.
class InitializationFile {
public:
    explicit InitializationFile(const String& path);
    virtual ~InitializationFile() = default;

    // Copies the key's value into the area, cut to its size minus 1 and ended by
    // a NUL; a missing file, section or key, or an unreadable file, gives the
    // empty text. Always true.
    bool ReadString(const char* section, const char* key, char* output, std::uint32_t size);
    // Writes the key, creating the file, the section or the key as needed; the
    // file is replaced as a whole, so a reader never sees half of it. False when
    // the file cannot be read or written, or when a name or the text would break
    // the file's lines.
    bool WriteString(const char* section, const char* key, const char* text);

    // The path exactly as given.
    String path;

    // Where a path given to the constructor is read and written.
    std::filesystem::path Location() const;
};

}  // namespace ctl
