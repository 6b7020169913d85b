// Feeds outside text to everything that reads documents, Base64 and GUID texts:
// the input becomes a document's raw text, is searched and edited as such, and
// is decoded as Base64 and as a GUID.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ctl/Base64.h"
#include "ctl/GlobalUniqueId.h"
#include "ctl/XMLDocument.h"

namespace {

const char* const Names[] = {"RET.VAL", "CX.ID", "X", "VMXML", "", "A.B"};

template <typename T>
void TryGet(const ctl::XMLDocument& document, const char* name)
{
    T value{};
    try {
        document.GetValue(name, value);
    } catch (const ctl::XMLException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The raw bytes as a received document, NUL or no NUL.
    ctl::XMLDocument received;
    received.size = 0;
    received.Append(data, static_cast<std::uint32_t>(size));
    for (const char* name : Names) {
        TryGet<ctl::String>(received, name);
        TryGet<bool>(received, name);
        TryGet<std::uint32_t>(received, name);
        TryGet<double>(received, name);
        TryGet<ctl::GlobalUniqueId>(received, name);
        TryGet<ctl::MemoryBuffer>(received, name);
    }
    ctl::String text;
    received.GetText(text);

    ctl::XMLDocument merged;
    try {
        merged.Append(received);
    } catch (const ctl::XMLException&) {
    }

    // The input as a value: it must come back unchanged up to its first NUL.
    ctl::XMLDocument built;
    built.SetValue("V", text.c_str());
    ctl::String back;
    built.GetValue("V", back);
    if (back != ctl::String(text.c_str()))
        __builtin_trap();

    try {
        received.SetValue("X", input.c_str());
        received.RemoveValue("CX.ID");
        merged.Append(built);
    } catch (const ctl::XMLException&) {
    }

    ctl::MemoryBuffer decoded;
    ctl::Base64::Decode(ctl::String(input), decoded);
    if (decoded.size > ctl::Base64::DecodedCapacity(size))
        __builtin_trap();

    ctl::GlobalUniqueId id;
    id.FromString(input.c_str());
    id.FromString(ctl::String(input));
    return 0;
}
