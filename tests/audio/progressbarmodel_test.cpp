/*
 * Checks that the model keeps its range and position consistent whichever setter is called: max
 * stays above min, and the position is pulled back between them.
 */
#include "audio/progressbarmodel.h"

#include <gtest/gtest.h>

namespace
{

TEST(ProgressBarModelTest, PositionIsClampedIntoTheRange)
{
    ProgressBarModel bar;
    bar.setMax(185);
    for (auto [asked, kept] : {std::pair{-5, 0}, {0, 0}, {100, 100}, {185, 185}, {999, 185}}) {
        bar.setPosition(asked);
        EXPECT_EQ(bar.position(), kept) << asked;
    }
    // The loop's last value, 999, left the position at 185, equal to max.
    EXPECT_TRUE(bar.atEnd());
}

TEST(ProgressBarModelTest, MaxNotAboveMinBecomesMinPlusOne)
{
    ProgressBarModel bar;
    // Min is still 0 here, so 0 and -3 both become 0 + 1, and 1 is the lowest max kept as asked.
    for (auto [asked, kept] : {std::pair{0, 1}, {-3, 1}, {1, 1}, {2, 2}}) {
        bar.setMax(asked);
        EXPECT_EQ(bar.max(), kept) << asked;
    }
    // A zero-second track: Max 1, position 0, so its end is never reached.
    bar.setPosition(0);
    bar.setMax(0);
    EXPECT_FALSE(bar.atEnd());
}

TEST(ProgressBarModelTest, LoweringMaxBelowThePositionMovesThePosition)
{
    ProgressBarModel bar;
    bar.setMax(185);
    bar.setPosition(120);
    bar.setMax(60);
    EXPECT_EQ(bar.position(), 60);
    EXPECT_TRUE(bar.atEnd());
    bar.setMax(300); // raising Max leaves the position
    EXPECT_EQ(bar.position(), 60);
}

TEST(ProgressBarModelTest, MinAboveMaxPushesMaxAndPosition)
{
    ProgressBarModel bar;
    bar.setMax(5);
    bar.setMin(8);
    // Min 8 passes max 5, so max becomes 8 + 1, and the untouched position rises to 8.
    EXPECT_EQ(bar.max(), 9);
    EXPECT_EQ(bar.position(), 8);
}

} // namespace
