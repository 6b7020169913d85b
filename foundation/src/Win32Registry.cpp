/*
 * Reads and writes typed registry values under one root of a registry store. The public overloads
 * turn a buffer, a number or a text into a typed byte value and pass it to Create or Set, while
 * the readers go through Get, which filters by type and size before the bytes are turned back.
 * Failure is reported by a false result, and the readers then leave the caller's variable as it
 * was.
 */
#include "ctl/Win32Registry.h"

#include <algorithm>

namespace ctl {

namespace {

platform::registry::Value Binary(const MemoryBuffer& buffer)
{
    return {platform::registry::REG_BINARY, std::vector<std::uint8_t>(buffer.data, buffer.data + buffer.size)};
}

// Least significant byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02
// 01.
platform::registry::Value DWord(std::uint32_t value)
{
    return {platform::registry::REG_DWORD,
            {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

// The characters and a NUL.
platform::registry::Value Text(const String& text)
{
    platform::registry::Value value{platform::registry::REG_SZ, std::vector<std::uint8_t>(text.begin(), text.end())};
    value.data.push_back(0);
    return value;
}

// A null name stands for the empty name, so the store is never handed a null pointer.
const char* NameOrDefault(const char* valueName)
{
    return valueName ? valueName : "";
}

}  // namespace

Win32Registry::Win32Registry(platform::registry::Root root, platform::registry::Store& store) : root(root), store_(store) {}

// A null name here means the key alone, unlike in Set, where it addresses the value with the empty
// name. If storing the value fails, the key stays created.
bool Win32Registry::Create(const String& subkey, const char* valueName, const platform::registry::Value& value)
{
    if (!store_.CreateKey(root, subkey))
        return false;
    return valueName == nullptr || store_.SetValue(root, subkey, valueName, value);
}

// Doesn't create the key first; the result is whatever the store reports for the write.
bool Win32Registry::Set(const String& subkey, const char* valueName, const platform::registry::Value& value)
{
    return store_.SetValue(root, subkey, NameOrDefault(valueName), value);
}

// A missing value, one larger than MaxValueSize and one of another type all look the same to the
// caller: nothing.
std::optional<platform::registry::Value> Win32Registry::Get(const String& subkey, const char* valueName, std::uint32_t type)
{
    auto value = store_.GetValue(root, subkey, NameOrDefault(valueName));
    if (!value || value->data.size() > MaxValueSize || value->type != type)
        return std::nullopt;
    return value;
}

bool Win32Registry::CreateValue(const String& subkey, const char* valueName, const MemoryBuffer& value)
{
    return Create(subkey, valueName, Binary(value));
}

bool Win32Registry::CreateValue(const String& subkey, const char* valueName, std::uint32_t value)
{
    return Create(subkey, valueName, DWord(value));
}

bool Win32Registry::CreateValue(const String& subkey, const char* valueName, const String& value)
{
    return Create(subkey, valueName, Text(value));
}

bool Win32Registry::DeleteValue(const String& subkey, const char* valueName)
{
    return store_.DeleteValue(root, subkey, NameOrDefault(valueName));
}

// Accepts a value of any type, but applies the same size limit as Get, so an oversized value
// counts as absent here too.
bool Win32Registry::ValueExists(const String& subkey, const char* valueName)
{
    auto value = store_.GetValue(root, subkey, NameOrDefault(valueName));
    return value && value->data.size() <= MaxValueSize;
}

bool Win32Registry::SetValue(const String& subkey, const char* valueName, const MemoryBuffer& value)
{
    return Set(subkey, valueName, Binary(value));
}

bool Win32Registry::SetValue(const String& subkey, const char* valueName, std::uint32_t value)
{
    return Set(subkey, valueName, DWord(value));
}

bool Win32Registry::SetValue(const String& subkey, const char* valueName, const String& value)
{
    return Set(subkey, valueName, Text(value));
}

bool Win32Registry::GetValue(const String& subkey, const char* valueName, MemoryBuffer& value)
{
    auto stored = Get(subkey, valueName, platform::registry::REG_BINARY);
    if (!stored)
        return false;
    // Emptied first so that the stored bytes replace the old contents instead of following them.
    value.size = 0;
    value.Append(stored->data.data(), static_cast<std::uint32_t>(stored->data.size()));
    return true;
}

bool Win32Registry::GetValue(const String& subkey, const char* valueName, std::uint32_t& value)
{
    auto stored = Get(subkey, valueName, platform::registry::REG_DWORD);
    // The type alone doesn't fix the length of the data, and the four indexes below need exactly
    // four bytes.
    if (!stored || stored->data.size() != 4)
        return false;
    const auto& d = stored->data;
    // The reverse of DWord: 04 03 02 01 gives 0x01020304. The top byte is widened to unsigned
    // before the shift, as a byte of 0x80 or more would otherwise reach the sign bit of an int.
    value = d[0] | d[1] << 8 | d[2] << 16 | static_cast<std::uint32_t>(d[3]) << 24;
    return true;
}

bool Win32Registry::GetValue(const String& subkey, const char* valueName, String& value)
{
    auto stored = Get(subkey, valueName, platform::registry::REG_SZ);
    if (!stored)
        return false;
    // Up to the first NUL; a text stored without one ends with the data.
    const char* text = reinterpret_cast<const char*>(stored->data.data());
    value.assign(text, std::find(text, text + stored->data.size(), '\0'));
    return true;
}

}  // namespace ctl
