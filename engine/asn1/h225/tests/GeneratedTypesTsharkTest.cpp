#include "asn1gen/TsharkHarness.h"
#include "h225/Samples.h"

namespace asn1gen {

// The envelope carries H.450 APDUs and tunnelled H.245 messages as octet
// strings; the samples' filler octets are not such messages, so tshark shows
// them as data (their own types are checked through their own messages).
INSTANTIATE_TEST_SUITE_P(
    H225, CarriedType,
    ::testing::ValuesIn(Carried(samples::h225_module(), {"h225::H323_UserInformation", "h225", {"h450", "h245"}})),
    CarriedName);

}  // namespace asn1gen
