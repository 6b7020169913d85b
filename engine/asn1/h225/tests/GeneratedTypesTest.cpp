/*
 * Runs the shared GeneratedType tests over the types listed from the H.225 samples.
 */
#include "asn1gen/RoundTripTest.h"
#include "h225/Samples.h"

namespace asn1gen {

INSTANTIATE_TEST_SUITE_P(H225, GeneratedType, ::testing::ValuesIn(Types(samples::h225_module())), TypeName);

}  // namespace asn1gen
