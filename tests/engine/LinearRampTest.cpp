/*
 * Checks LinearRamp through its current value, remainingSteps, next and isRamping: a prepared
 * length of steps ends exactly on the target, a target within rounding tolerance leaves a running
 * ramp alone, a real change restarts a full ramp from the current value, and an unprepared ramp
 * jumps.
 */
#include "LinearRamp.h"

#include <gtest/gtest.h>

using korvane::LinearRamp;

TEST (LinearRamp, ReachesTargetExactlyAfterLengthSteps)
{
    LinearRamp ramp;
    ramp.prepare (384);
    ramp.setCurrentAndTarget (1.0);
    // Step i must equal 1 + 0.99526...·i/384 within 1e-12 and rise each time, while step 384 must
    // hit the target bit for bit rather than a sum of steps.
    ramp.setTarget (1.9952623149688795);

    double previous = 1.0;
    for (int i = 1; i <= 384; ++i)
    {
        const auto v = ramp.next();
        if (i < 384)
        {
            ASSERT_GT (v, previous);
            ASSERT_NEAR (v, 1.0 + (0.9952623149688795 * i) / 384.0, 1e-12);
        }
        previous = v;
    }
    EXPECT_EQ (previous, 1.9952623149688795);
    EXPECT_EQ (ramp.next(), 1.9952623149688795);
    EXPECT_FALSE (ramp.isRamping());
}

TEST (LinearRamp, SameTargetWithinToleranceDoesNotRestart)
{
    struct Case { double oldTarget, newTarget; bool restarts; };
    const Case cases[] {
        { 1.0, 1.0, false },
        { 1.0, 1.0 + 2.220446049250313e-16, false },   // within one relative epsilon
        { 1.0, 1.0 + 8.0e-16, true },
        { 0.0, 1.0e-310, false },                      // below the smallest normal
        { 0.0, 1.0e-300, true },
        { 1.0, std::numeric_limits<double>::infinity(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.newTarget);
        LinearRamp ramp;
        ramp.prepare (10);
        ramp.setCurrentAndTarget (0.5);
        ramp.setTarget (c.oldTarget);
        for (int i = 0; i < 4; ++i)
            ramp.next();
        // Four of ten steps leave 6 remaining, so a restart shows as remainingSteps back at 10.
        const auto remainingBefore = ramp.remainingSteps;

        ramp.setTarget (c.newTarget);
        EXPECT_EQ (ramp.remainingSteps == 10, c.restarts);
        if (! c.restarts)
        {
            EXPECT_EQ (ramp.remainingSteps, remainingBefore);
        }
    }
}

TEST (LinearRamp, ChangeDuringRampStartsFullRampFromCurrentValue)
{
    LinearRamp ramp;
    ramp.prepare (8);
    ramp.setCurrentAndTarget (0.0);
    ramp.setTarget (1.0);
    for (int i = 0; i < 4; ++i)
        ramp.next();
    ASSERT_DOUBLE_EQ (ramp.current, 0.5);

    // From 0.5 the new ramp takes all 8 steps of 0.0625, so the first next gives 0.4375.
    ramp.setTarget (0.0);
    EXPECT_EQ (ramp.remainingSteps, 8);
    EXPECT_DOUBLE_EQ (ramp.next(), 0.5 - 0.5 / 8.0);
}

TEST (LinearRamp, ZeroLengthJumps)
{
    LinearRamp ramp;
    // With no prepare call, setTarget moves current straight to 0.7.
    ramp.setCurrentAndTarget (0.0);
    ramp.setTarget (0.7);
    EXPECT_EQ (ramp.current, 0.7);
    EXPECT_FALSE (ramp.isRamping());
    EXPECT_EQ (ramp.next(), 0.7);
}
