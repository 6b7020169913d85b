#pragma once

#include "asn1gen/AlignedPer.h"

namespace h225::testing {

using asn1gen::testing::Bytes;
using asn1gen::testing::Decode;
using asn1gen::testing::Encode;

}  // namespace h225::testing
