/*
 * Runs the CarriedType suite over H.245 types carried inside a MultimediaSystemControlMessage,
 * read by the h245dg dissector.
 */
#include "asn1gen/TsharkHarness.h"
#include "h245/Samples.h"

namespace asn1gen {

INSTANTIATE_TEST_SUITE_P(
    H245, CarriedType,
    ::testing::ValuesIn(Carried(samples::h245_module(), Envelope{"h245::MultimediaSystemControlMessage", "h245dg"})),
    CarriedName);

}  // namespace asn1gen
