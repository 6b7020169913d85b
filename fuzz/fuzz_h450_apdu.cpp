// Fuzzes the decoding of a supplementary-service APDU as the call stack reads
// one from an H.225.0 message: the service APDU, then the argument of each
// call-transfer invoke in the type its operation code names. A value that
// decodes and encodes again must decode to an equal value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "h4501/ArrayOf_ROS.h"
#include "h4501/SupplementaryService.h"
#include "h4502/CTActiveArg.h"
#include "h4502/CTCompleteArg.h"
#include "h4502/CTInitiateArg.h"
#include "h4502/CTSetupArg.h"
#include "h4502/CTUpdateArg.h"
#include "h4502/SubaddressTransferArg.h"
#include "x691/Integer.h"
#include "x691/PERStream.h"
#include "x880/Invoke.h"
#include "x880/ROS.h"

namespace {

std::unique_ptr<x691::ASNType> ArgumentOf(int opcode)
{
    switch (opcode) {
    case 9: return std::make_unique<h4502::CTInitiateArg>(16, 0);
    case 10: return std::make_unique<h4502::CTSetupArg>(16, 0);
    case 11: return std::make_unique<h4502::CTActiveArg>(16, 0);
    case 12: return std::make_unique<h4502::CTCompleteArg>(16, 0);
    case 13: return std::make_unique<h4502::CTUpdateArg>(16, 0);
    case 14: return std::make_unique<h4502::SubaddressTransferArg>(16, 0);
    default: return nullptr;
    }
}

// Encodes a decoded value and decodes it into `fresh`, which must then
// compare equal; a value that the encoder refuses is left alone.
void CheckRoundTrip(x691::ASNType& value, x691::ASNType& fresh)
{
    ctl::String text;
    value.Print(text);
    x691::PERStream out;
    value.Encode(out);
    out.CompleteEncoding();
    if (out.Failed())
        return;
    x691::PERStream in(out.data, out.size);
    if (!fresh.Decode(in) || fresh.Compare(value) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    h4501::SupplementaryService service(16, 0);
    x691::PERStream stream(data, static_cast<std::uint32_t>(size));
    if (!service.Decode(stream))
        return 0;
    h4501::SupplementaryService again(16, 0);
    CheckRoundTrip(service, again);
    const auto* list = service.serviceApdu.GetArrayOf_ROS();
    for (std::size_t i = 0; list != nullptr && i < list->GetSize(); ++i) {
        const auto* invoke = static_cast<const x880::ROS&>((*list)[i]).GetInvoke();
        if (invoke == nullptr || !invoke->HasOptionalField(1) || invoke->opcode.GetIndex() != 0)
            continue;
        const int opcode = static_cast<const x691::Integer&>(*invoke->opcode.GetObject()).GetValue();
        auto argument = ArgumentOf(opcode);
        if (argument == nullptr || !invoke->argument.DecodeSubType(*argument))
            continue;
        auto fresh = ArgumentOf(opcode);
        CheckRoundTrip(*argument, *fresh);
    }
    return 0;
}
