#pragma once

#include "asn1gen/AlignedPer.h"

namespace h225::testing {

using asn1gen::testing::Bytes;
using asn1gen::testing::CaseName;
using asn1gen::testing::EncodingCase;
using asn1gen::testing::ExpectEncoding;
using asn1gen::testing::Fresh;
using asn1gen::testing::Decode;
using asn1gen::testing::Encode;

}  // namespace h225::testing
