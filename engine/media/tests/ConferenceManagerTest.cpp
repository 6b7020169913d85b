#include <gtest/gtest.h>

#include "corvex/media/ConferenceManager.h"

namespace {

ctl::GlobalUniqueId Id(std::uint32_t n)
{
    ctl::GlobalUniqueId id;
    id.Data1 = n;
    return id;
}

// Records a conference from a call notification's values.
void AddCall(cxa::ConferenceManager& registry, std::uint32_t conference, std::uint32_t caller,
             std::uint32_t requestId, std::uint32_t owner)
{
    cxa::Conference call;
    call.conferenceId = Id(conference);
    call.userId = Id(caller);
    call.applicationType = 2;
    call.role = 1;
    call.conferenceType = 3;
    call.lineFlag = true;
    call.line = 2;
    call.requestId = requestId;
    registry.AddFromCall(call, owner);
}

// Records a conference from a JoinConference message's values.
void AddJoin(cxa::ConferenceManager& registry, std::uint32_t conference, std::uint32_t requestId,
             std::uint32_t owner)
{
    cxa::Conference join;
    join.conferenceId = Id(conference);
    join.userId = Id(1000);  // a join names no caller: this must not be kept
    join.lineFlag = true;
    join.applicationType = 1;
    join.role = 5;
    join.conferenceType = 1;
    join.line = 1;
    join.requestId = requestId;
    registry.AddFromMediaServerData(join, owner);
}

TEST(ConferenceRegistry, FirstRecordOfAnIdStaysWithItsCallerAndRequestId)
{
    cxa::ConferenceManager registry;
    AddCall(registry, 1, 42, 10, 100);
    AddJoin(registry, 1, 11, 100);
    ctl::GlobalUniqueId caller;
    ASSERT_TRUE(registry.GetUserId(Id(1), caller));
    EXPECT_EQ(caller, Id(42));
    EXPECT_EQ(registry.GetRequestId(Id(1)), 10u);
    EXPECT_EQ(registry.GetRole(Id(1)), 1);

    // A conference first heard of through a join has no caller.
    AddJoin(registry, 2, 20, 100);
    ASSERT_TRUE(registry.GetUserId(Id(2), caller));
    EXPECT_EQ(caller, ctl::GlobalUniqueId{});
    EXPECT_EQ(registry.GetRole(Id(2)), 5);
}

TEST(ConferenceRegistry, LookupsOfAnUnknownIdAnswerNothing)
{
    cxa::ConferenceManager registry;
    EXPECT_FALSE(registry.HasActive());
    EXPECT_FALSE(registry.Contains(Id(9)));
    EXPECT_EQ(registry.GetRequestId(Id(9)), 0u);
    EXPECT_FALSE(registry.SetRequestId(Id(9), 5));
    EXPECT_EQ(registry.GetRole(Id(9)), 0);
    ctl::GlobalUniqueId untouched = Id(77);
    EXPECT_FALSE(registry.GetUserId(Id(9), untouched));
    EXPECT_EQ(untouched, Id(77));
    registry.Remove(Id(9));
    EXPECT_TRUE(registry.RemoveAllOf(100).empty());
    EXPECT_FALSE(registry.HasActive());
}

TEST(ConferenceRegistry, RemoveAllOfTakesOnlyThatOwnersConferences)
{
    cxa::ConferenceManager registry;
    // Interleaved owners, so that the removal must skip records in between.
    AddCall(registry, 1, 1, 1, 100);
    AddCall(registry, 2, 1, 1, 200);
    AddJoin(registry, 3, 1, 100);
    AddJoin(registry, 4, 1, 200);
    // It names what it removed, for their lines to be closed.
    std::vector<ctl::GlobalUniqueId> removed;
    for (const cxa::Conference& conference : registry.RemoveAllOf(100))
        removed.push_back(conference.conferenceId);
    EXPECT_EQ(removed, (std::vector<ctl::GlobalUniqueId>{Id(1), Id(3)}));
    EXPECT_FALSE(registry.Contains(Id(1)));
    EXPECT_TRUE(registry.Contains(Id(2)));
    EXPECT_FALSE(registry.Contains(Id(3)));
    EXPECT_TRUE(registry.Contains(Id(4)));
    EXPECT_TRUE(registry.SetRequestId(Id(4), 99));
    EXPECT_EQ(registry.GetRequestId(Id(4)), 99u);
    registry.Remove(Id(2));
    registry.Remove(Id(4));
    EXPECT_FALSE(registry.HasActive());
}

// A line is held by the owner's own conferences only, and never line 0.
TEST(ConferenceRegistry, ALineIsHeldByTheOwnersConferenceSeenOnIt)
{
    cxa::ConferenceManager registry;
    AddCall(registry, 1, 1, 1, 100);  // line 2
    AddJoin(registry, 2, 1, 200);     // line 1
    EXPECT_TRUE(registry.HoldsLine(100, 2));
    EXPECT_FALSE(registry.HoldsLine(100, 1));
    EXPECT_TRUE(registry.HoldsLine(200, 1));
    EXPECT_FALSE(registry.HoldsLine(300, 2));
    cxa::Conference nowhere;
    nowhere.conferenceId = Id(3);
    registry.AddFromMediaServerData(nowhere, 300);
    EXPECT_FALSE(registry.HoldsLine(300, 0));
    registry.Remove(Id(1));
    EXPECT_FALSE(registry.HoldsLine(100, 2));
}

// A conference on hold keeps its line but blocks no call; back from hold it
// counts again.
TEST(ConferenceRegistry, AConferenceOnHoldKeepsItsLineAndIsNotActive)
{
    cxa::ConferenceManager registry;
    AddCall(registry, 1, 1, 1, 100);  // line 2
    EXPECT_FALSE(registry.SetHeld(Id(9), true));
    EXPECT_FALSE(registry.IsHeld(Id(9)));
    ASSERT_TRUE(registry.SetHeld(Id(1), true));
    EXPECT_TRUE(registry.IsHeld(Id(1)));
    EXPECT_FALSE(registry.HasActive());
    EXPECT_TRUE(registry.HoldsLine(100, 2));
    AddJoin(registry, 2, 1, 100);
    EXPECT_TRUE(registry.HasActive());
    registry.Remove(Id(2));
    ASSERT_TRUE(registry.SetHeld(Id(1), false));
    EXPECT_TRUE(registry.HasActive());
    ASSERT_TRUE(registry.SetHeld(Id(1), true));
    const auto removed = registry.RemoveAllOf(100);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_TRUE(removed[0].held);
}

}  // namespace
