/*
 * Pins down what callers may rely on in the containers and the bit array: order, counts, and what
 * happens on empty, missing or out-of-range access. Each test builds its own object, so no state
 * passes between them. Output arguments are preset to a marker value, so a failed lookup or pop
 * that wrote to them would show.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ctl/BitArray.h"
#include "ctl/List.h"
#include "ctl/Map.h"
#include "ctl/Queue.h"
#include "ctl/Vector.h"

TEST(Containers, VectorAndListKeepInsertionOrder)
{
    ctl::Vector<int> vector;
    EXPECT_EQ(vector.Size(), 0u);
    vector.Add(3);
    vector.Add(1);
    vector.Add(2);
    ASSERT_EQ(vector.Size(), 3u);
    EXPECT_EQ(vector[0], 3);
    EXPECT_EQ(vector[2], 2);
    vector.RemoveAll();
    EXPECT_EQ(vector.Size(), 0u);

    ctl::List<std::string> list;
    list.Add("b");
    list.Add("a");
    std::vector<std::string> walked(list.begin(), list.end());
    EXPECT_EQ(walked, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(list.Count(), 2u);
}

TEST(Containers, MapCountsEntriesAndIteratesInKeyOrder)
{
    ctl::Map<int, std::string> map;
    EXPECT_FALSE(map.First());

    map.Put(5, "five");
    map.Put(1, "one");
    // The second Put under key 5 replaces the value instead of adding an entry, so four Puts leave
    // a count of 3.
    map.Put(5, "FIVE");
    map.Put(3, "three");
    EXPECT_EQ(map.Count(), 3u);

    std::string value = "untouched";
    EXPECT_FALSE(map.Find(4, value));
    EXPECT_EQ(value, "untouched");
    EXPECT_TRUE(map.Find(5, value));
    EXPECT_EQ(value, "FIVE");

    std::vector<std::string> walked;
    // Next returns the value at the position and moves the position on; it turns false after the
    // last entry, as First does for an empty map.
    for (auto position = map.First(); position;)
        walked.push_back(map.Next(position));
    EXPECT_EQ(walked, (std::vector<std::string>{"one", "three", "FIVE"}));

    map.Remove(4);
    EXPECT_EQ(map.Count(), 3u);
    map.Remove(3);
    EXPECT_EQ(map.Count(), 2u);
}

TEST(Containers, QueueIsFirstInFirstOut)
{
    ctl::Queue<int> queue;
    int value = 42;
    EXPECT_FALSE(queue.Pop(value));
    EXPECT_EQ(value, 42);

    queue.Push(1);
    queue.Push(2);
    EXPECT_TRUE(queue.Pop(value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(queue.Pop(value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(queue.Pop(value));
    EXPECT_EQ(value, 2);
}

TEST(BitArray, GrowsByWholeBytesAndIgnoresBitsOutOfRange)
{
    ctl::BitArray bits;
    bits.Resize(0);
    EXPECT_EQ(bits.ByteCount(), 0u);
    EXPECT_FALSE(bits.Test(0));
    bits.Set(1, 0);
    EXPECT_FALSE(bits.Test(0));

    bits.Resize(10);
    EXPECT_EQ(bits.ByteCount(), 2u);
    for (std::uint32_t i = 0; i < 10; i += 3)
        bits.Set(1, i);
    bits.Set(1, 10);
    EXPECT_FALSE(bits.Test(10));
    bits.Set(1, 4);
    bits.Set(2, 4);  // any flag other than 1 clears
    EXPECT_FALSE(bits.Test(4));

    // Twelve bits need two bytes, which ten bits already took, so nothing grows and the bit count
    // stays 10. Twenty bits need a third byte, and then the count follows.
    bits.Resize(12);
    EXPECT_EQ(bits.BitCount(), 10u);
    EXPECT_EQ(bits.ByteCount(), 2u);

    bits.Resize(20);
    EXPECT_EQ(bits.BitCount(), 20u);
    EXPECT_EQ(bits.ByteCount(), 3u);
    // Bits 0, 3, 6 and 9 must survive the growth and the added ones read clear. Bit 10 lies inside
    // the second byte, so a stray write by the earlier Set(1, 10) would surface here.
    for (std::uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(bits.Test(i), i < 10 && i % 3 == 0) << i;
}
