/*
 * Checks a routing effect that adds channels of a buffer onto other channels of the same buffer,
 * following the send connections in its matrix. The channel counts of the matrix are set first,
 * then the sends, and renderWholeBuffer works in place, so the tests keep a copy of the input to
 * compute the expected sums. The second test covers identity, the saved state and bypass.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/RouteEffect.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// With the 64 samples used below, the ramp adds at most 0.063, less than the 0.1 between channels,
// so no two channels share a value.
juce::AudioSampleBuffer channels(int numChannels, int numSamples)
{
    juce::AudioSampleBuffer b(numChannels, numSamples);

    // Channel c holds (c + 1) x 0.1 plus a small ramp, so every sum is recognisable.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            b.setSample(c, i, 0.1f * (float) (c + 1) + 0.001f * (float) i);

    return b;
}
} // namespace

TEST(RouteEffect, AddsSendConnectionsInAscendingChannelOrder)
{
    ModuleTestController mc;

    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> sends;
        int numSources, numDestinations;
        std::vector<std::vector<int>> expectedSums; // per channel: the input channels it holds afterwards
    };

    // The third row depends on the order. Source 0 is added to channel 2 first, then channel 2
    // goes to 3 with that sum in it: at sample 0 channel 3 becomes 0.4 + 0.3 + 0.1 = 0.8. Handling
    // source 2 first would give 0.7.
    const Case cases[] = {
        { "no sends", {}, 4, 4, { { 0 }, { 1 }, { 2 }, { 3 } } },
        { "0 to 2 and 1 to 3", { { 0, 2 }, { 1, 3 } }, 4, 4, { { 0 }, { 1 }, { 2, 0 }, { 3, 1 } } },
        { "a received send passes on", { { 0, 2 }, { 2, 3 } }, 4, 4, { { 0 }, { 1 }, { 2, 0 }, { 3, 2, 0 } } },
        { "destination shrinks below a send", { { 1, 3 } }, 4, 3, { { 0 }, { 1 }, { 2 }, { 3 } } },
        { "source beyond the source count", { { 3, 0 } }, 3, 4, { { 0 }, { 1 }, { 2 }, { 3 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto route = createEffectByType<RouteEffect>(mc, "RouteFX", "Route");
        ASSERT_NE(route, nullptr);

        auto& m = route->getMatrix();
        m.setNumSourceChannels(4);
        m.setNumDestinationChannels(4);

        for (auto [from, to] : c.sends)
            ASSERT_TRUE(m.addSendConnection(from, to));

        // The counts shrink only after the sends were accepted at four by four. A send whose
        // source or destination now lies outside the counts must add nothing, and its channels
        // stay as they were.
        m.setNumSourceChannels(c.numSources);
        m.setNumDestinationChannels(c.numDestinations);

        const auto input = channels(4, 64);
        auto b = input;
        route->renderWholeBuffer(b);

        for (int ch = 0; ch < 4; ++ch)
        {
            for (int i = 0; i < 64; i += 21)
            {
                float expected = 0.0f;

                for (int src : c.expectedSums[(size_t) ch])
                    expected += input.getSample(src, i);

                EXPECT_NEAR(b.getSample(ch, i), expected, 1e-6f) << "channel " << ch;
            }
        }
    }
}

TEST(RouteEffect, IsCreatedByTypeNameAndIgnoresAttributesAndSoftBypass)
{
    ModuleTestController mc;
    auto route = createEffectByType<RouteEffect>(mc, "RouteFX", "Route");
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->getName(), "Routing Matrix");
    EXPECT_FLOAT_EQ(route->getAttribute(5), 1.0f);
    EXPECT_EQ(route->getNumChildProcessors(), 0);

    // The request for a soft bypass is dropped, so the flag reads false straight after being set
    // to true.
    route->setSoftBypass(true, false);
    EXPECT_FALSE(route->isSoftBypassed());

    // A state round trip keeps the send connections.
    route->getMatrix().setNumSourceChannels(4);
    route->getMatrix().setNumDestinationChannels(4);
    route->getMatrix().addSendConnection(0, 3);
    auto copy = createEffectByType<RouteEffect>(mc, "RouteFX", "Route2");
    copy->getMatrix().setNumDestinationChannels(4); // what the holding chain gives it
    copy->restoreFromValueTree(route->exportAsValueTree());
    EXPECT_EQ(copy->getMatrix().getSendForSourceChannel(0), 3);

    // Bypassed, it stops sending.
    copy->setBypassed(true);
    auto b = channels(4, 16);
    const auto input = b;
    copy->renderWholeBuffer(b);
    // Sample 5 of channel 3 is 0.405 and must stay exactly that. The restored send from channel 0
    // would have raised it to 0.51.
    EXPECT_EQ(b.getSample(3, 5), input.getSample(3, 5));
}
