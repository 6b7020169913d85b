#pragma once

// What the document and its index share: the unescaping of a stored value and the
// typed reads of a value text.

#include <cstdint>
#include <string_view>

#include "ctl/GlobalUniqueId.h"
#include "ctl/MemoryBuffer.h"
#include "ctl/String.h"

namespace ctl::xmltext {

// A stored value with &amp; &lt; &gt; turned back into & < >.
String Unescape(std::string_view stored);

// The typed reads of GetValue: the value text of the named value as each type
// takes it (the name is for the exception of an empty binary value).
void Read(std::string_view name, const String& text, String& value);
void Read(std::string_view name, const String& text, bool& value);
void Read(std::string_view name, const String& text, std::uint32_t& value);
void Read(std::string_view name, const String& text, std::int32_t& value);
void Read(std::string_view name, const String& text, std::uint16_t& value);
void Read(std::string_view name, const String& text, double& value);
void Read(std::string_view name, const String& text, GlobalUniqueId& value);
void Read(std::string_view name, const String& text, MemoryBuffer& value);

}  // namespace ctl::xmltext
