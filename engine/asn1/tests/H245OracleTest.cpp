#include <gtest/gtest.h>

#include "TestBytes.h"
#include "TsharkOracle.h"

namespace x691::testing {
namespace {

TEST(TsharkOracle, Placeholder)
{
    if (!TsharkOracle::Available())
        GTEST_SKIP() << "tshark is not installed";
}

}  // namespace
}  // namespace x691::testing
