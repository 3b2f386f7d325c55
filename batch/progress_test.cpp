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

// The indirect phase's time left follows the measured time per shot and the rate at which the
// unshot energy falls, capped by the shots the limit leaves.
TEST(ProgressDisplay, IndirectEstimateComesFromMeasuredShots) {
    const std::deque<ProgressDisplay::Sample> recent{{10, 0.5f, 10.0}, {20, 0.75f, 20.0}};
    // Half of what is unshot goes every 10 shots of 1 s: 0.25 -> 0.0625 takes 20 shots.
    EXPECT_NEAR(ProgressDisplay::indirectSecondsLeft(recent, 0.9375f, 0), 20.0, 1e-6);
    EXPECT_NEAR(ProgressDisplay::indirectSecondsLeft(recent, 0.9375f, 5), 5.0, 1e-6);
    EXPECT_EQ(ProgressDisplay::indirectSecondsLeft(recent, 0.7f, 0), 0.0);
    EXPECT_LT(ProgressDisplay::indirectSecondsLeft({{10, 0.5f, 10.0}}, 0.9f, 0), 0.0);
    // No fall in the unshot energy: only the shot limit can tell.
    const std::deque<ProgressDisplay::Sample> flat{{10, 0.5f, 10.0}, {20, 0.5f, 30.0}};
    EXPECT_LT(ProgressDisplay::indirectSecondsLeft(flat, 0.9f, 0), 0.0);
    EXPECT_NEAR(ProgressDisplay::indirectSecondsLeft(flat, 0.9f, 3), 6.0, 1e-6);
}
