/*
 * Instantiates the parameterized GeneratedType suite once for each sample module, X.880, H.450.1
 * and H.450.2, with a case for every value that Types returns.
 */
#include "asn1gen/RoundTripTest.h"
#include "h4501/Samples.h"
#include "h4502/Samples.h"
#include "x880/Samples.h"

namespace asn1gen {

INSTANTIATE_TEST_SUITE_P(X880, GeneratedType, ::testing::ValuesIn(Types(samples::x880_module())), TypeName);
INSTANTIATE_TEST_SUITE_P(H4501, GeneratedType, ::testing::ValuesIn(Types(samples::h4501_module())), TypeName);
INSTANTIATE_TEST_SUITE_P(H4502, GeneratedType, ::testing::ValuesIn(Types(samples::h4502_module())), TypeName);

}  // namespace asn1gen
