/*
 * Instantiates the GeneratedType tests for the types of the h235 sample module.
 */
#include "asn1gen/RoundTripTest.h"
#include "h235/Samples.h"

namespace asn1gen {

INSTANTIATE_TEST_SUITE_P(H235, GeneratedType, ::testing::ValuesIn(Types(samples::h235_module())), TypeName);

}  // namespace asn1gen
