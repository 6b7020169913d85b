// Nested constructed types decoded in BER.
#define ASN1_NESTED_BER 1
#include "Asn1NestedFuzzer.h"
