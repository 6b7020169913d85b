#include "asn1gen/TsharkHarness.h"
#include "h225/Samples.h"
#include "h235/Samples.h"
#include "h245/Samples.h"

namespace asn1gen {

// The envelope carries H.450 APDUs and tunnelled H.245 messages as octet
// strings; the samples' filler octets are not such messages, so tshark shows
// them as data (their own types are checked through their own messages).
INSTANTIATE_TEST_SUITE_P(
    H225, CarriedType,
    ::testing::ValuesIn(Carried(samples::h225_module(), {"h225::H323_UserInformation", "h225", {"h450", "h245"}})),
    CarriedName);

// The H.235 types through the token lists that carry them, the T.38 types of
// H.245 through the annex B fax capability.
const Envelope kH225Envelope = {"h225::H323_UserInformation", "h225", {"h450", "h245"}};

std::vector<CarriedCase> CarriedThroughH225(const SampleModule& module)
{
    SampleRegistry::Instance().Add(samples::h225_module());
    return Carried(module, kH225Envelope);
}

INSTANTIATE_TEST_SUITE_P(H235, CarriedType, ::testing::ValuesIn(CarriedThroughH225(samples::h235_module())),
                         CarriedName);
INSTANTIATE_TEST_SUITE_P(T38, CarriedType, ::testing::ValuesIn(CarriedThroughH225(samples::h245_module())),
                         CarriedName);

}  // namespace asn1gen
