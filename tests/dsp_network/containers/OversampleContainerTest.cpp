/*
 * Checks that oversampling containers run their children at a multiplied rate and block size, and
 * that the audio agrees with JUCE's own oversampler. A probe child records the specs it was
 * prepared with and the size of each block it receives. After one prepare call, changes to the
 * bypass or factor property are expected to prepare the children again by themselves.
 * Configurations the container cannot handle end up as error text in the network.
 */
#include "ContainerTestRig.h"
#include "dsp_network/containers/OversampleContainers.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

TEST (OversampleContainer, PreparesItsChildrenAtTheMultipliedRateAndBlockSize)
{
    struct Case
    {
        const char* type;
        int factor;
    };

    const Case cases[] = { { "oversample2x", 2 }, { "oversample4x", 4 }, { "oversample8x", 8 }, { "oversample16x", 16 } };

    for (const auto& c : cases)
    {
        ContainerRig rig (c.type);
        auto* p = rig.addProbe ("p");
        rig.prepare (44100.0, 512, 2);

        ASSERT_TRUE (rig.network->getExceptionHandler().isEmpty()) << rig.errorText();
        // Exact comparison of doubles works here because multiplying by a power of two loses no
        // bits.
        EXPECT_EQ (p->getPreparedSpecs().sampleRate, 44100.0 * c.factor) << c.type;
        EXPECT_EQ (p->getPreparedSpecs().blockSize, 512 * c.factor) << c.type;

        auto buffer = constantBuffer (2, 512, 0.25f);
        rig.processChecked (buffer);
        // The vector has a single entry, so the child must get the whole upsampled block in one
        // call and not in pieces.
        EXPECT_EQ (p->blockSizes, std::vector<int> { 512 * c.factor }) << c.type;
    }

    ContainerRig rig ("oversample4x");
    auto* p = rig.addProbe ("p");
    rig.prepare (44100.0, 512, 2);
    EXPECT_EQ (p->getPreparedSpecs().sampleRate, 176400.0);
    EXPECT_EQ (p->getPreparedSpecs().blockSize, 2048);

    rig.box()->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);
    // Setting the bypass prepares the children again at the host's rate: 176400 drops back to
    // 44100 and 2048 to 512, with no further prepare call from the test.
    EXPECT_EQ (p->getPreparedSpecs().sampleRate, 44100.0);
    EXPECT_EQ (p->getPreparedSpecs().blockSize, 512);

    auto buffer = constantBuffer (2, 512, 0.25f);
    rig.processChecked (buffer);
    EXPECT_EQ (p->blockSizes, std::vector<int> { 512 });
}

TEST (OversampleContainer, MatchesJucesOversamplerAroundTheSameGain)
{
    ContainerRig rig ("oversample4x");
    rig.addProbe ("p", "box", 0.5f);
    rig.prepare (48000.0, 256, 2);

    // The first 2 is the channel count and the second is an exponent: two stages of doubling give
    // the 4x of the container. Filter type and quality flag must equal the container's, or the
    // samples differ.
    juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false);
    reference.initProcessing (256);

    // The half-band filters carry state from block to block. Blocks 1 and 2 would differ from the
    // reference if the container cleared its filters between calls.
    for (int block = 0; block < 3; ++block)
    {
        auto buffer = rampBuffer (2, 256);
        // Copied before the rig runs, because processChecked overwrites the buffer in place.
        auto expected = buffer;

        rig.processChecked (buffer);

        juce::dsp::AudioBlock<float> b (expected);
        // The returned block refers to storage inside the oversampler. Scaling it in place is
        // enough, as processSamplesDown reads that same storage and writes the result to b.
        auto up = reference.processSamplesUp (b);
        up.multiplyBy (0.5f);
        reference.processSamplesDown (b);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (c, i), expected.getSample (c, i)) << block << " " << c << " " << i;
    }
}

TEST (OversampleContainer, RefusesFramesOtherRatesAndPolyphony)
{
    {
        ContainerRig rig ("oversample2x");
        // A block size of 1 stands for frame processing, which leaves no block to oversample.
        rig.prepare (48000.0, 1, 2);
        EXPECT_EQ (rig.errorText(), "box - **Can't be used in frame processing context");
    }
    {
        // The outer container prepares "box" at 2 x 48000 = 96000. The inner one sees a rate other
        // than the network's 48000 and refuses, naming both.
        ContainerRig rig (node ("container.chain", "net", { node ("container.oversample2x", "outer", { node ("container.oversample4x", "box") }) }));
        rig.prepare (48000.0, 256, 2);
        auto text = rig.errorText();
        EXPECT_TRUE (text.contains ("48000") && text.contains ("96000")) << text;
    }
    {
        ContainerRig rig ("oversample2x", true);
        rig.prepare (48000.0, 256, 2);
        EXPECT_EQ (rig.errorText(), "box - Can't use this node in a polyphonic network");
    }
    {
        // Bypassed, it builds no oversampler and so has nothing to refuse.
        ContainerRig rig ("oversample2x", true);
        rig.box()->getValueTree().setProperty (GraphIds::Bypassed, true, nullptr);
        rig.prepare (48000.0, 256, 2);
        EXPECT_TRUE (rig.network->getExceptionHandler().isEmpty()) << rig.errorText();
    }
}

TEST (OversampleContainer, TheRunTimeFactorFollowsItsParameter)
{
    ContainerRig rig ("oversample");
    auto* p = rig.addProbe ("p");
    // The cast is unchecked and holds only because the rig was built with the type "oversample".
    auto* os = static_cast<OversampleNodeBase*> (rig.box());

    ASSERT_EQ (rig.box()->getNumParameters(), 1);
    auto* parameter = rig.box()->getParameterFromIndex (0);
    EXPECT_EQ (parameter->getId(), "Oversampling");
    // The position in this list is the exponent of the factor: index 0 is 1x, index 3 is 8x and
    // index 4 is 16x.
    EXPECT_EQ (parameter->valueNames, (juce::StringArray { "None", "2x", "4x", "8x", "16x" }));

    rig.prepare (44100.0, 256, 2);
    EXPECT_EQ (p->getPreparedSpecs().sampleRate, 88200.0); // the default is "2x"

    struct Case
    {
        double value;
        int factor;
    };

    // Values beyond any int, as a stored network may hold them, clamp as the others do.
    const Case cases[] = { { 0.0, 1 }, { 3.0, 8 }, { 7.0, 16 }, { -2.0, 1 }, { 2.0, 4 }, { 1.0e248, 16 }, { -1.0e248, 1 } };

    for (const auto& c : cases)
    {
        parameter->getTreeWithValue().setProperty (GraphIds::Value, c.value, nullptr);
        EXPECT_EQ (os->getOversamplingFactor(), c.factor) << c.value;
        EXPECT_EQ (p->getPreparedSpecs().sampleRate, 44100.0 * c.factor) << c.value;
        EXPECT_EQ (p->getPreparedSpecs().blockSize, 256 * c.factor) << c.value;

        auto buffer = constantBuffer (2, 256, 0.5f);
        // The probe lives through all cases and would otherwise still hold the sizes of the
        // previous one.
        p->blockSizes.clear();
        rig.processChecked (buffer);
        EXPECT_EQ (p->blockSizes, std::vector<int> { 256 * c.factor }) << c.value;
    }

    // A stored "Oversampling" tree is reused when the container is built from its tree.
    auto stored = node ("container.oversample", "box");
    juce::ValueTree parameters (GraphIds::Parameters);
    juce::ValueTree entry (GraphIds::Parameter);
    entry.setProperty (GraphIds::ID, "Oversampling", nullptr);
    entry.setProperty (GraphIds::MinValue, 0.0, nullptr);
    entry.setProperty (GraphIds::MaxValue, 4.0, nullptr);
    entry.setProperty (GraphIds::Value, 3.0, nullptr);
    parameters.addChild (entry, -1, nullptr);
    stored.addChild (parameters, -1, nullptr);

    ContainerRig reloaded (node ("container.chain", "net", { stored }));
    auto* again = static_cast<OversampleNodeBase*> (reloaded.box());
    // A count of 1 shows that the container did not add its own default entry beside the stored
    // one; the stored 3.0 then selects 8x.
    EXPECT_EQ (again->getParameterTree().getNumChildren(), 1);
    reloaded.prepare (44100.0, 256, 2);
    EXPECT_EQ (again->getOversamplingFactor(), 8);
}
