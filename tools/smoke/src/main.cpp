// Builds a request document and a field-encoded buffer with the foundation
// library and prints both: a quick look that the library works on this machine.
#include <cstdio>

#include "ctl/MemoryBuffer.h"
#include "ctl/XMLDocument.h"

int main()
{
    ctl::XMLDocument request;
    request.SetValue("CX.ID", 1);
    request.SetValue("CON.ID", 0);
    request.SetValue("USER.NAME", "alice");
    request.SetValue("SITE.NAME", "Example & Co");
    request.SetValue("RET.VAL", 0);

    ctl::String text;
    request.GetText(text);
    std::printf("Request document (%u bytes):\n%s\n\n", request.size, text.c_str());

    ctl::GlobalUniqueId id;
    id.FromString("00112233-4455-6677-8899-AABBCCDDEEFF");
    ctl::MemoryBuffer fields;
    fields << std::uint8_t{7} << std::uint16_t{0x1234} << std::uint32_t{42} << "alice" << id;

    ctl::String dump;
    fields.HexDump(dump);
    std::printf("Field-encoded buffer (%u bytes):\n%s\n", fields.size, dump.c_str());
    return 0;
}
