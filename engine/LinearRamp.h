#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace korvane
{

/** A linear ramp of doubles that behaves like the framework's linear
    SmoothedValue: a new target restarts a full-length ramp from wherever the
    value stands, and setting the same target again (within a relative
    epsilon) leaves a running ramp alone, so a shell may set the targets every
    block without restarting anything. Written here because the engine does
    not depend on the framework. */
struct LinearRamp
{
    double current = 0.0;
    double target = 0.0;
    std::int32_t remainingSteps = 0;
    double step = 0.0;
    std::int32_t lengthSamples = 0;

    /** Sets the ramp length; the value jumps to the target and no ramp runs. */
    void prepare (std::int32_t newLengthSamples) noexcept
    {
        lengthSamples = newLengthSamples;
        current = target;
        remainingSteps = 0;
    }

    /** Puts value and target on v at once, without ramping. */
    void setCurrentAndTarget (double v) noexcept
    {
        current = target = v;
        remainingSteps = 0;
    }

    static bool approximatelyEqual (double a, double b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const auto difference = std::abs (a - b);
        return difference <= std::numeric_limits<double>::min()
            || difference <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<double>::epsilon();
    }

    void setTarget (double newTarget) noexcept
    {
        if (approximatelyEqual (newTarget, target))
            return;

        target = newTarget;

        if (lengthSamples > 0)
        {
            remainingSteps = lengthSamples;
            step = (target - current) / (double) lengthSamples;
        }
        else
        {
            current = target;
            remainingSteps = 0;
        }
    }

    bool isRamping() const noexcept { return remainingSteps > 0; }

    /** Advances one sample and returns the new value. */
    double next() noexcept
    {
        if (remainingSteps <= 0)
            return target;

        --remainingSteps;
        current = remainingSteps == 0 ? target : current + step;
        return current;
    }
};

} // namespace korvane
