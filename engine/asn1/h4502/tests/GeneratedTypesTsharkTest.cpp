// Every X.880, H.450.1 and H.450.2 type read by tshark's H.450 dissector, as
// it travels: a service APDU sample steered to the type goes into the
// h4501SupplementaryService element of an H.225.0 envelope; a call-transfer
// argument sample goes into the argument of an invoke of the operation that
// names it, inside such an APDU.
#include <functional>
#include <set>
#include <string>

#include "asn1gen/TsharkHarness.h"
#include "h225/Samples.h"
#include "h4501/Samples.h"
#include "h4502/Samples.h"
#include "x880/Samples.h"

#include "h4502/testing/ApduFixtures.h"

namespace asn1gen {
namespace {

using h450::fixtures::Bytes;

// The samples cross the modules, so every one is known before any is steered.
const SampleModule& Registered(const SampleModule& module)
{
    static const bool once = [] {
        for (const auto* m : {&samples::h225_module(), &samples::x880_module(), &samples::h4501_module(),
                              &samples::h4502_module()})
            SampleRegistry::Instance().Add(*m);
        return true;
    }();
    (void)once;
    return module;
}

// The samples' operation and error codes (the filler values of an INTEGER
// and an OBJECT IDENTIFIER) name no H.450 operation, so tshark leaves their
// arguments, results and error parameters undecoded; a manufacturer extension
// of the samples has an identifier that it knows no argument type for.
std::set<std::string> Expected()
{
    std::set<std::string> expected = {"Unknown Open Type"};
    for (const char* apdu : {"INV", "RES", "ERR"})
        for (const char* code : {"4660", "-129", "0.0.8.2250.0.2", "1.2.840.113549.1"})
            expected.insert(std::string("Undecoded ") + apdu + ": " + code);
    return expected;
}

Envelope AsArgument(const char* type, int opcode)
{
    return {type, "h225", {},
            [opcode](const Bytes& argument) { return h450::fixtures::ArgumentInEnvelope(opcode, argument); },
            Expected()};
}

// The service APDU first: a type that it holds travels in it, the others in
// the first argument that holds them.
std::vector<Envelope> Carriers()
{
    return {
        {"h4501::SupplementaryService", "h225", {}, [](const Bytes& apdu) { return h450::fixtures::InEnvelope(apdu); },
         Expected()},
        AsArgument("h4502::CTInitiateArg", 9),
        AsArgument("h4502::CTSetupArg", 10),
        AsArgument("h4502::CTActiveArg", 11),
        AsArgument("h4502::CTCompleteArg", 12),
        AsArgument("h4502::CTUpdateArg", 13),
        AsArgument("h4502::SubaddressTransferArg", 14),
    };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(X880, CarriedType, ::testing::ValuesIn(Carried(Registered(samples::x880_module()), Carriers())),
                         CarriedName);
INSTANTIATE_TEST_SUITE_P(H4501, CarriedType,
                         ::testing::ValuesIn(Carried(Registered(samples::h4501_module()), Carriers())), CarriedName);
INSTANTIATE_TEST_SUITE_P(H4502, CarriedType,
                         ::testing::ValuesIn(Carried(Registered(samples::h4502_module()), Carriers())), CarriedName);

}  // namespace asn1gen
