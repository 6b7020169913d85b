#pragma once

#include <cstdint>
#include <optional>

#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"
#include "platform/registry/Store.h"

namespace ctl {

// Values of the registry below one root key. Every operation names a subkey
// and a value name; success is a bool, and on failure outputs stay unchanged.
// Values are read through an area of 255 bytes: a longer value (a text of 255
// characters or more, with its NUL) reads as absent.
class Win32Registry {
public:
    static constexpr std::uint32_t MaxValueSize = 255;
    using Root = platform::registry::Root;

    explicit Win32Registry(Root root, platform::registry::Store& store = platform::registry::Store::Default());
    virtual ~Win32Registry() = default;

    // Creates the subkey when it is missing and, when a value name is given (not
    // null), sets the value.
    virtual bool CreateValue(const String& subkey, const char* valueName, const MemoryBuffer& value);
    virtual bool CreateValue(const String& subkey, const char* valueName, std::uint32_t value);
    virtual bool CreateValue(const String& subkey, const char* valueName, const String& value);
    virtual bool DeleteValue(const String& subkey, const char* valueName);
    virtual bool ValueExists(const String& subkey, const char* valueName);
    // Sets a value of an existing subkey.
    virtual bool SetValue(const String& subkey, const char* valueName, const MemoryBuffer& value);
    virtual bool SetValue(const String& subkey, const char* valueName, std::uint32_t value);
    virtual bool SetValue(const String& subkey, const char* valueName, const String& value);
    // True when the value exists, fits the area and has the type asked for:
    // binary, double word, or text (an expandable text is not a text).
    virtual bool GetValue(const String& subkey, const char* valueName, MemoryBuffer& value);
    virtual bool GetValue(const String& subkey, const char* valueName, std::uint32_t& value);
    virtual bool GetValue(const String& subkey, const char* valueName, String& value);

    Root root;

private:
    bool Create(const String& subkey, const char* valueName, const platform::registry::Value& value);
    bool Set(const String& subkey, const char* valueName, const platform::registry::Value& value);
    // The value when it exists, fits the area and has the type.
    std::optional<platform::registry::Value> Get(const String& subkey, const char* valueName, std::uint32_t type);

    platform::registry::Store& store_;
};

}  // namespace ctl
