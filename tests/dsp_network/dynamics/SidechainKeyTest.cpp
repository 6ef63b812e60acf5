#include "toolkit/dsp/SimpleDynamics.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brasswire_simple;

// A sidechain key limits by its magnitude, so a negative key holds the gain down as much as a
// positive one of the same size.
TEST(SidechainKey, TheLimiterTakesTheMagnitudeOfANegativeKey)
{
    double lastGain[2] = {};
    const double keys[2] = { 0.9, -0.9 };

    for (int k = 0; k < 2; ++k)
    {
        SimpleLimit limit;
        limit.setSampleRate(48000.0);
        limit.setThreshold(-12.0);
        limit.setAttack(1.0);
        limit.setRelease(50.0);

        for (int i = 0; i < 4800; ++i)
        {
            double l = 0.1, r = 0.1;
            limit.process(l, r, keys[k]);
        }

        lastGain[k] = limit.getGain();
    }

    EXPECT_LT(lastGain[0], 0.5);
    EXPECT_DOUBLE_EQ(lastGain[1], lastGain[0]);
}
