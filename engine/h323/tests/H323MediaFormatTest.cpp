// The media-format registry: the built-in formats, lookups by name and the
// dynamic payload types of formats registered later.
#include <gtest/gtest.h>

#include <string>

#include "h323/H323MediaFormat.h"

namespace h323 {
namespace {

// Holds only while no other format is registered, which is why the formats made by the dynamic
// payload test live in an inner scope.
TEST(MediaFormat, BuiltInFormatsInRegistryOrder)
{
    const struct {
        const char* name;
        int payloadType;
        bool needsJitter;
        unsigned bandwidth, frameSize, frameTime, timeUnits;
    } expected[] = {
        {"G.711-uLaw-64k", 0, true, 64000, 8, 8, 8},  {"G.711-ALaw-64k", 8, true, 64000, 8, 8, 8},
        {"PCM-16", 11, true, 128000, 16, 8, 8},       {"G.723.1", 4, true, 6300, 24, 8, 8},
        {"H.261", 31, false, 240000, 2000, 0, 90},    {"H.263", 34, false, 240000, 2000, 0, 90},
        {"T.120", 128, false, 825000, 0, 0, 0},
    };
    const auto& registry = H323MediaFormat::Registry();
    // The sizes must agree before the loop, because both tables are read with the same index.
    ASSERT_EQ(registry.Size(), std::size(expected));
    for (std::size_t i = 0; i < registry.Size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const H323MediaFormat& format = *registry[i];
        EXPECT_EQ(format.GetName(), expected[i].name);
        EXPECT_EQ(format.GetPayloadType(), expected[i].payloadType);
        EXPECT_EQ(format.NeedsJitterBuffer(), expected[i].needsJitter);
        EXPECT_EQ(format.GetBandwidth(), expected[i].bandwidth);
        EXPECT_EQ(format.GetFrameSize(), expected[i].frameSize);
        EXPECT_EQ(format.GetFrameTime(), expected[i].frameTime);
        EXPECT_EQ(format.GetTimeUnits(), expected[i].timeUnits);
    }
}

// A name must match in full and in case: "g.723.1" and "H.263-QCIF" find nothing, although
// "G.723.1" and "H.263" exist.
TEST(MediaFormat, FindComparesNamesExactly)
{
    const struct {
        const char* name;
        int payloadType;  // -1: none found
        unsigned bandwidth;
        unsigned frameTime;
    } cases[] = {
        {"G.723.1", 4, 6300, 8},
        {"H.263", 34, 240000, 0},
        {"g.723.1", -1, 0, 0},
        {"H.263-QCIF", -1, 0, 0},
        {"", -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const H323MediaFormat* format = H323MediaFormat::Find(c.name);
        // For a name that is not found the other columns mean nothing, and there is no format to
        // read them from.
        if (c.payloadType < 0) {
            EXPECT_EQ(format, nullptr);
            continue;
        }
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->GetPayloadType(), c.payloadType);
        EXPECT_EQ(format->GetBandwidth(), c.bandwidth);
        EXPECT_EQ(format->GetFrameTime(), c.frameTime);
    }
    // A null name is accepted and finds nothing, just like an empty one.
    EXPECT_EQ(H323MediaFormat::Find(nullptr), nullptr);
}

TEST(MediaFormat, DynamicPayloadTypesTakeTheLowestFree)
{
    {
        // Constructing a format registers it. The first dynamic one gets 96; the second gets 97,
        // because 96 is in use while the first exists.
        H323MediaFormat first("X-First", H323MediaFormat::DynamicPayloadType, false, 1, 1, 1, 1);
        H323MediaFormat second("X-Second", H323MediaFormat::DynamicPayloadType, false, 1, 1, 1, 1);
        H323MediaFormat fixed(nullptr, 8, false, 1, 1, 1, 1);
        EXPECT_EQ(first.GetPayloadType(), 96);
        EXPECT_EQ(second.GetPayloadType(), 97);
        // A fixed type is kept even when a built-in format has it.
        EXPECT_EQ(fixed.GetPayloadType(), 8);
        // A null name is stored as an empty one.
        EXPECT_EQ(fixed.GetName(), "");
        // Seven built-in formats plus the three made here.
        EXPECT_EQ(H323MediaFormat::Registry().Size(), 10u);
        // The registry refers to the object itself and not to a copy, so the address found is that
        // of the local variable.
        EXPECT_EQ(H323MediaFormat::Find("X-Second"), &second);
        // The first registered of two equal names is found.
        EXPECT_EQ(H323MediaFormat::Find("G.711-ALaw-64k")->GetPayloadType(), 8);
    }
    // Formats that are gone leave the registry.
    EXPECT_EQ(H323MediaFormat::Registry().Size(), 7u);
    // The local object has been destroyed, so a lookup that still found it would return a dangling
    // pointer.
    EXPECT_EQ(H323MediaFormat::Find("X-Second"), nullptr);
}

}  // namespace
}  // namespace h323
