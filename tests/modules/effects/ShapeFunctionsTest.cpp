/*
 * Compares the shaping curves with their formulas at chosen inputs, with no effect around them.
 * The apply helper sends one sample through the block path and checks that the single-value path
 * agrees, so both ways into a shaper are covered by each call. The table shapers read a ramp from
 * TestTable, whose entries a test can overwrite to tell positions apart. Extra cases cover inputs
 * that could reach a pole or an index outside the table.
 */
#include <gtest/gtest.h>

#include "modules/effects/ShapeFX.h"
#include "modules/effects/ShapeFunctions.h"

#include <cmath>
#include <limits>

using namespace mivo;
using namespace mivo::shape;

namespace
{
// The right channel gets the negated input, so an odd curve with swapped channels would return the
// wrong sign. The check has to be an EXPECT, since ASSERT needs a function that returns void.
template <class F>
float apply(float x)
{
    FuncShaper<F> s;
    float l = x, r = -x;
    s.processBlock(&l, &r, 1);
    EXPECT_FLOAT_EQ(s.getSingleValue(x), l);
    return l;
}

/** A table with the values the test chooses. */
struct TestTable
{
    // Entry i is i / 511, so the last of the 512 entries is exactly 1.
    TestTable()
    {
        for (int i = 0; i < 512; ++i)
            table.lookupWriteData()[i] = (float) i / 511.0f;
    }

    float* data() { return table.lookupWriteData(); }

    SampleLookupTable table;
};
} // namespace

TEST(SaturationCurve, FollowsTheFormulaAndKeepsTheAmountWithoutAPole)
{
    struct Case
    {
        float amount, input;
    };

    for (auto c : { Case { 0.0f, 0.7f }, Case { 0.5f, 0.3f }, Case { 0.5f, -0.9f }, Case { 0.9f, 0.1f },
                    Case { 0.25f, 2.0f } })
    {
        SaturationCurve curve;
        curve.setSaturationAmount(c.amount);
        const float k = 2.0f * c.amount / (1.0f - c.amount);
        EXPECT_FLOAT_EQ(curve.getFactor(), k);
        // With amount 0.5, k is 2 and the input 0.3 gives 3 x 0.3 / 1.6 = 0.5625.
        EXPECT_NEAR(curve.getSaturatedSample(c.input), (1.0f + k) * c.input / (1.0f + k * std::abs(c.input)), 1e-6f);
    }

    SaturationCurve curve;
    curve.setSaturationAmount(1.0f);
    EXPECT_FLOAT_EQ(curve.getAmount(), 0.999f);
    EXPECT_NEAR(curve.getFactor(), 1998.0f, 0.1f);
    EXPECT_NEAR(curve.getSaturatedSample(1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(curve.getSaturatedSample(0.1f), 0.995f, 1e-3f);

    // A negative amount would give a negative factor and a pole inside the signal range.
    for (float bad : { -0.5f, -3.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        // Taken as it stands, -3 would give k = -1.5 and a division by zero at an input of about
        // 0.67. Refused amounts become 0, which is the identity.
        curve.setSaturationAmount(bad);
        EXPECT_EQ(curve.getAmount(), 0.0f);
        EXPECT_EQ(curve.getFactor(), 0.0f);
        EXPECT_FLOAT_EQ(curve.getSaturatedSample(0.6f), 0.6f);
    }
}

TEST(ShapeFunctions, FixedCurvesAtChosenInputs)
{
    using F = ShapeFunctions;

    for (float x : { -3.0f, -0.25f, 0.0f, 0.8f, 5.0f })
        EXPECT_EQ(apply<F::Linear>(x), x);

    EXPECT_FLOAT_EQ(apply<F::Atan>(1.0f), std::atan(1.0f));
    EXPECT_FLOAT_EQ(apply<F::Tanh>(0.5f), std::tanh(0.5f));
    EXPECT_FLOAT_EQ(apply<F::Sin>(2.0f), std::sin(2.0f));
    EXPECT_FLOAT_EQ(apply<F::Asinh>(-1.5f), std::asinh(-1.5f));
    EXPECT_FLOAT_EQ(apply<F::TanCos>(0.6f), std::atan(1.2f) * std::cos(0.3f));

    // The square keeps the sign of its input and is held to the range from -1 to 1. The square
    // root below keeps the sign too but has no such limit.
    EXPECT_FLOAT_EQ(apply<F::Square>(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(apply<F::Square>(-0.5f), -0.25f);
    EXPECT_FLOAT_EQ(apply<F::Square>(-3.0f), -1.0f);
    EXPECT_FLOAT_EQ(apply<F::SquareRoot>(-4.0f), -2.0f);
    EXPECT_EQ(apply<F::SquareRoot>(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(apply<F::SquareRoot>(0.25f), 0.5f);

    EXPECT_FLOAT_EQ(apply<F::Chebichev1>(4.0f), 1.0f);
    // Both points fit 4y^3 - 3y with y = x / 4: an input of 2 gives 0.5 - 1.5 = -1.
    EXPECT_NEAR(apply<F::Chebichev1>(2.0f), 4.0f * 0.125f - 1.5f, 1e-6f);

    for (auto* f : { &apply<F::Chebichev2>, &apply<F::Chebichev3> })
    {
        EXPECT_NEAR(f(1.0f), 1.0f, 1e-5f);
        EXPECT_NEAR(f(-1.0f), -1.0f, 1e-5f);
        EXPECT_EQ(f(0.0f), 0.0f);
    }

    // T5(cos t) = cos 5t, T7(cos t) = cos 7t.
    const float t = 0.4f;
    EXPECT_NEAR(apply<F::Chebichev2>(std::cos(t)), std::cos(5.0f * t), 1e-5f);
    EXPECT_NEAR(apply<F::Chebichev3>(std::cos(t)), std::cos(7.0f * t), 1e-5f);
}

TEST(ShapeFunctions, InternalSaturatorAppliesTheCurveToBothChannels)
{
    InternalSaturator s;
    s.curve.setSaturationAmount(0.5f); // k = 2
    float l[] = { 0.5f, -1.0f }, r[] = { 0.25f, 0.0f };
    s.processBlock(l, r, 2);
    EXPECT_FLOAT_EQ(l[0], 3.0f * 0.5f / 2.0f);
    // Full scale stays at full scale for any amount, since (1 + k) / (1 + k) is 1.
    EXPECT_FLOAT_EQ(l[1], -1.0f);
    EXPECT_FLOAT_EQ(r[0], 0.75f / 1.5f);
    EXPECT_EQ(r[1], 0.0f);
}

TEST(ShapeFunctions, TableShapersReadTheirPositions)
{
    // The shapers hold a pointer to this table, so it is declared before them and outlives them.
    TestTable t;
    t.data()[0] = 0.7f; // never visible through the symmetric shapers at 0
    TableShaper ts(&t.table);
    PolytableShaper ps(&t.table);
    PolytableAsymetricalShaper as(&t.table);
    const float* T = t.data();

    EXPECT_FLOAT_EQ(ts.getSingleValue(1.0f), T[511]);
    EXPECT_FLOAT_EQ(ts.getSingleValue(7.0f), T[511]);
    EXPECT_FLOAT_EQ(ts.getSingleValue(-1.0f), -T[511]);
    EXPECT_EQ(ts.getSingleValue(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(ts.getSingleValue(0.5f), 0.5f * T[255] + 0.5f * T[256]); // position 255.5
    EXPECT_FLOAT_EQ(ps.getSingleValue(0.5f), T[256]);                        // position 256
    // Position 0.999 x 512 = 511.5 is cut to the last entry without interpolation, and the sign is
    // put back afterwards.
    EXPECT_FLOAT_EQ(ps.getSingleValue(-0.999f), -T[511]);
    EXPECT_EQ(ps.getSingleValue(0.0f), 0.0f);

    // The asymmetric shaper spreads -1 to 1 over the whole table, so 0 lands on entry 256. Table
    // values from 0 to 1 are stretched to -1 to 1 on the way out.
    EXPECT_FLOAT_EQ(as.getSingleValue(0.0f), 2.0f * T[256] - 1.0f);
    EXPECT_FLOAT_EQ(as.getSingleValue(-1.0f), 2.0f * T[0] - 1.0f);
    EXPECT_FLOAT_EQ(as.getSingleValue(-5.0f), 2.0f * T[0] - 1.0f);
    EXPECT_FLOAT_EQ(as.getSingleValue(1.0f), 2.0f * T[511] - 1.0f);

    // A linear ramp from 0 to 1 makes the asymmetric shaper close to the identity.
    t.data()[0] = 0.0f;
    // The input 0.3 lands at position 332.8, and the entries there give about 0.30. The tolerance
    // covers the mismatch between 512 positions and 511 steps.
    for (float x : { -0.75f, -0.2f, 0.3f, 0.9f })
        EXPECT_NEAR(as.getSingleValue(x), x, 0.01f);

    // Infinite and NaN inputs stay inside the table.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(ts.getSingleValue(-inf), -T[511]);
    EXPECT_FLOAT_EQ(ps.getSingleValue(inf), T[511]);
    EXPECT_TRUE(std::isfinite(as.getSingleValue(nan)));
    EXPECT_EQ(ts.getSingleValue(nan), 0.0f);
    EXPECT_EQ(ps.getSingleValue(nan), 0.0f);

    float l[] = { 0.5f }, r[] = { -0.5f };
    ps.processBlock(l, r, 1);
    EXPECT_FLOAT_EQ(l[0], T[256]);
    EXPECT_FLOAT_EQ(r[0], -T[256]);
}
