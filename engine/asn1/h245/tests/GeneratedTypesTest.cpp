/*
 * Feeds the types of the H.245 sample module to the GeneratedType suite.
 */
#include "asn1gen/RoundTripTest.h"
#include "h245/Samples.h"

namespace asn1gen {

INSTANTIATE_TEST_SUITE_P(H245, GeneratedType, ::testing::ValuesIn(Types(samples::h245_module())), TypeName);

}  // namespace asn1gen
