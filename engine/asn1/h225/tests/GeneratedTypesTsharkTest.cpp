#include "asn1gen/TsharkHarness.h"
#include "h225/Samples.h"

namespace asn1gen {

INSTANTIATE_TEST_SUITE_P(H225, CarriedType,
                         ::testing::ValuesIn(Carried(samples::h225_module(), {"h225::H323_UserInformation", "h225"})),
                         CarriedName);

}  // namespace asn1gen
