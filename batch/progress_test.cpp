#include "batch/progress.h"

#include <gtest/gtest.h>

using kiv::batch::ProgressDisplay;

TEST(ProgressDisplay, LineShowsElapsedTimeAndAnEstimateOfWhatIsLeft) {
    EXPECT_EQ(ProgressDisplay::format("Shoot Indirect Light", 0.25f, 12, 95.0, 20.0),
              "Shoot Indirect Light:  25.0%  shots 12  elapsed 1:35  left ~1:00");
    // No estimate before there is anything to go by, nor once the phase is done.
    EXPECT_EQ(ProgressDisplay::format("", 0.001f, 0, 0.4, 0.4), "Solving:   0.1%  shots 0  elapsed 0:00");
    EXPECT_EQ(ProgressDisplay::format("Shoot Direct Light", 1.0f, 3, 5.0, 5.0),
              "Shoot Direct Light: 100.0%  shots 3  elapsed 0:05");
    EXPECT_EQ(ProgressDisplay::clockText(3725.0), "1:02:05");
    EXPECT_EQ(ProgressDisplay::clockText(-1.0), "0:00");
}
