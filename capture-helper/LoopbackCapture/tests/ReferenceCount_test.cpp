#include "ReferenceCount.h"

#include <gtest/gtest.h>

TEST(ReferenceCount, StartsAtOneAndCountsBothWays) {
    ReferenceCount count;
    EXPECT_EQ(count.Increment(), 2);
    EXPECT_EQ(count.Increment(), 3);
    EXPECT_EQ(count.Decrement(), 2);
    EXPECT_EQ(count.Decrement(), 1);
    EXPECT_EQ(count.Decrement(), 0);
}

TEST(ReferenceCount, SaturatedCountNeitherRisesNorFalls) {
    ReferenceCount count(ReferenceCount::kSticky);
    EXPECT_EQ(count.Increment(), 0x7FFFFFFF);
    EXPECT_EQ(count.Decrement(), 0x7FFFFFFE);
    EXPECT_EQ(count.Decrement(), 0x7FFFFFFE);
    EXPECT_EQ(count.Value(), 0x7FFFFFFF);
}

TEST(ReferenceCount, OneBelowSaturationRisesToItAndSticks) {
    ReferenceCount count(0x7FFFFFFE);
    EXPECT_EQ(count.Increment(), 0x7FFFFFFF);
    EXPECT_EQ(count.Decrement(), 0x7FFFFFFE);
    EXPECT_EQ(count.Value(), 0x7FFFFFFF);
}
