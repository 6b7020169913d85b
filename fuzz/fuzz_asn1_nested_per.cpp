// Nested constructed types decoded in PER, aligned or not.
#define ASN1_NESTED_BER 0
#include "Asn1NestedFuzzer.h"
