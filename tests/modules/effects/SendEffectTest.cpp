/*
 * Checks how a send effect puts its input, scaled by a smoothed gain, into the buffer of a
 * container chosen by index, and how the container then plays that buffer out and empties it. The
 * tests add containers to a controller, set the send's attributes and call prepareToPlay where the
 * gain has to start at its target. A block then takes two steps: renderSend fills the container's
 * buffer, and renderContainer moves it to the output. The buffer has to be read between the two
 * steps, because the second one leaves it silent.
 */
#include <gtest/gtest.h>

#include "modules/effects/EffectTestHelpers.h"
#include "modules/effects/SendEffect.h"
#include "modules/synths/SendContainer.h"

#include <cmath>

using namespace mivo;
using namespace mivo::test;

namespace
{
using namespace mivo::test::effect_rig;

// Returns null if the factory gives no SendContainer. Otherwise the root's handler receives the
// container and callers keep a plain pointer that they must not delete.
SendContainer* addContainer(ModuleTestController& mc, const juce::String& id, int numChannels = 2)
{
    auto f = mc.root.getFactoryType();
    auto c = dynamic_cast<SendContainer*>(f->createProcessor(f->getProcessorTypeIndex("SendContainer"), id));

    if (c == nullptr)
        return nullptr;

    // Both sides of the matrix get the same count before the container is prepared. The mono test
    // relies on the send buffer then having exactly that many channels.
    c->getMatrix().setNumSourceChannels(numChannels);
    c->getMatrix().setNumDestinationChannels(numChannels);
    c->prepareToPlay(rate, blockSize);
    // The order of these calls matters to the tests: send index 1 means the container added first,
    // index 2 the one added second.
    mc.root.getHandler()->add(c, nullptr);
    return c;
}

std::unique_ptr<SendEffect> createSend(ModuleTestController& mc)
{
    return createPreparedEffect<SendEffect>(mc, "SendFX", "Send1", rate, blockSize);
}

juce::AudioSampleBuffer constant(float left, float right, int n = blockSize)
{
    return stereoConstant(left, right, n);
}

void renderSend(SendEffect& s, juce::AudioSampleBuffer& b)
{
    renderMaster(s, b);
}

/** What the container's buffer holds after the sends of a block (read before it renders). */
float sent(const SendContainer& c, int channel, int sample)
{
    return c.getSendBuffer().getSample(channel, sample);
}

// The container needs an event buffer for the call, but no event is put into it. The output is not
// cleared here, so callers clear it first to see the container's contribution alone.
void renderContainer(SendContainer& c, juce::AudioSampleBuffer& out)
{
    MivoEventBuffer events;
    c.renderNextBlock(out, events);
}
} // namespace

TEST(SendEffect, NewSendAddsNothingAndAttributesReadBack)
{
    ModuleTestController mc;
    auto container = addContainer(mc, "Sends");
    ASSERT_NE(container, nullptr);
    auto send = createSend(mc);
    ASSERT_NE(send, nullptr);

    EXPECT_EQ(send->getName(), "Send Effect");
    EXPECT_FLOAT_EQ(send->getAttribute(SendEffect::Gain), -100.0f);
    EXPECT_FLOAT_EQ(send->getAttribute(SendEffect::Smoothing), 1.0f);
    EXPECT_EQ(send->getConnectedContainer(), nullptr);

    set(*send, SendEffect::SendIndex, 1.0f);
    EXPECT_EQ(send->getConnectedContainer(), container);

    auto b = constant(0.5f, 0.25f);
    renderSend(*send, b);
    // The comparison is exact: the lowest gain has to count as zero. Taken literally, -100 dB is a
    // factor of 0.00001 and would leave 0.000005 of the 0.5 input in the buffer.
    EXPECT_EQ(container->getSendBuffer().getMagnitude(0, blockSize), 0.0f);
    EXPECT_EQ(b.getSample(0, 3), 0.5f); // its own signal passes

    set(*send, SendEffect::Gain, -6.0f);
    EXPECT_NEAR(send->getAttribute(SendEffect::Gain), -6.0f, 1e-4f);
    set(*send, SendEffect::Gain, -120.0f);
    // -120 lies below the floor of the range, so the floor reads back.
    EXPECT_FLOAT_EQ(send->getAttribute(SendEffect::Gain), -100.0f);
}

// An index with no container behind it leaves the send unconnected but is remembered, and index 0
// disconnects it.
TEST(SendEffect, FindsContainersByIndexAndReconnectsWhenPrepared)
{
    ModuleTestController mc;
    auto first = addContainer(mc, "Sends1");
    auto send = createSend(mc);

    set(*send, SendEffect::SendIndex, 2.0f);
    EXPECT_EQ(send->getConnectedContainer(), nullptr);

    auto second = addContainer(mc, "Sends2");
    // The index is still 2 and is not written again, so this call has to be enough to connect the
    // send to a container that was added later.
    send->prepareToPlay(rate, blockSize);
    EXPECT_EQ(send->getConnectedContainer(), second);

    set(*send, SendEffect::SendIndex, 1.0f);
    EXPECT_EQ(send->getConnectedContainer(), first);
    set(*send, SendEffect::SendIndex, 0.0f);
    EXPECT_EQ(send->getConnectedContainer(), nullptr);
}

TEST(SendEffect, GainRampsOverEightyMillisecondsUnlessSmoothingIsOff)
{
    ModuleTestController mc;
    auto container = addContainer(mc, "Sends");
    auto send = createSend(mc);
    set(*send, SendEffect::SendIndex, 1.0f);
    set(*send, SendEffect::Gain, -6.0f);
    send->prepareToPlay(rate, blockSize); // the gain jumps to its target

    // The ramp is counted in whole blocks and rounded down. At 48000 Hz with blocks of 512
    // samples, for example, 93.75 x 0.08 = 7.5 gives 7 blocks.
    const int ramp = send->getRampLengthInBlocks();
    EXPECT_EQ(ramp, (int) std::floor(rate / blockSize * 0.08));

    const float start = std::pow(10.0f, -6.0f / 20.0f);
    set(*send, SendEffect::Gain, 0.0f);

    juce::AudioSampleBuffer out(2, blockSize);

    for (int block = 0; block < ramp; ++block)
    {
        auto b = constant(1.0f, 1.0f);
        renderSend(*send, b);
        // The input is 1, so a sent sample equals the gain. The gain has to rise in a straight
        // line as a factor, not in decibels: from 0.501 to 1 over 7 blocks, the first block would
        // end at about 0.572.
        const float expectedEnd = start + (1.0f - start) * (float) (block + 1) / (float) ramp;
        EXPECT_NEAR(sent(*container, 0, blockSize - 1), expectedEnd, 2e-3f) << block;
        out.clear();
        // Rendering the container empties its send buffer, so the next reading holds the next
        // block alone.
        renderContainer(*container, out);
    }

    auto settled = constant(1.0f, 1.0f);
    renderSend(*send, settled);
    // One block after the ramp, the target has to be there from the first sample on.
    EXPECT_FLOAT_EQ(sent(*container, 0, 0), 1.0f);
    out.clear();
    renderContainer(*container, out);

    set(*send, SendEffect::Smoothing, 0.0f);
    set(*send, SendEffect::Gain, -20.0f);
    auto b = constant(1.0f, 1.0f);
    renderSend(*send, b);
    // Without smoothing the new gain applies at once: -20 dB is a factor of 0.1, already at sample
    // 0.
    EXPECT_NEAR(sent(*container, 1, 0), 0.1f, 1e-5f);
}

TEST(SendEffect, ChannelOffsetIsLimitedToTheContainersChannels)
{
    ModuleTestController mc;

    struct Case
    {
        int containerChannels;
        float offset;
        int expectedLeft; // channel that receives the left side, -1 for none
    };

    // The offset is held between 0 and the channel count minus 2, so that both sides of the pair
    // fit. With 4 channels, 6 becomes 2 and -3 becomes 0; with 2 channels, 5 becomes 0.
    const Case cases[] = { { 4, 6.0f, 2 }, { 4, 1.0f, 1 }, { 4, -3.0f, 0 }, { 2, 5.0f, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        // A controller for each case, so that index 1 means the container of this case.
        ModuleTestController local;
        auto container = addContainer(local, "Sends", c.containerChannels);
        auto send = createSend(local);
        set(*send, SendEffect::SendIndex, 1.0f);
        set(*send, SendEffect::Gain, 0.0f);
        set(*send, SendEffect::ChannelOffset, c.offset);
        send->prepareToPlay(rate, blockSize);

        auto b = constant(0.5f, 0.25f);
        renderSend(*send, b);

        for (int ch = 0; ch < c.containerChannels; ++ch)
        {
            // The right side goes to the channel after the left one, and the remaining channels
            // must stay silent.
            const float expected = ch == c.expectedLeft ? 0.5f : ch == c.expectedLeft + 1 ? 0.25f : 0.0f;
            EXPECT_FLOAT_EQ(sent(*container, ch, 10), expected) << "channel " << ch;
        }
    }
}

TEST(SendEffect, SendIntoAOneChannelContainerStaysInsideIt)
{
    ModuleTestController mc;
    auto container = addContainer(mc, "Mono", 1);
    ASSERT_EQ(container->getSendBuffer().getNumChannels(), 1);

    auto send = createSend(mc);
    set(*send, SendEffect::SendIndex, 1.0f);
    set(*send, SendEffect::Gain, 0.0f);
    set(*send, SendEffect::ChannelOffset, 3.0f);
    send->prepareToPlay(rate, blockSize);

    auto b = constant(0.5f, 0.25f);
    renderSend(*send, b);
    // The offset of 3 falls back to the one channel there is, and the two sides are averaged: (0.5
    // + 0.25) / 2 = 0.375.
    EXPECT_FLOAT_EQ(sent(*container, 0, 100), 0.375f); // the stereo pair as one channel

    // The container passes its one channel to output channel 0.
    juce::AudioSampleBuffer out(2, blockSize);
    out.clear();
    renderContainer(*container, out);
    EXPECT_FLOAT_EQ(out.getSample(0, 100), 0.375f);
    EXPECT_EQ(container->getSendBuffer().getMagnitude(0, blockSize), 0.0f);
}

TEST(SendEffect, BypassFadesTheSendWithinOneBlock)
{
    ModuleTestController mc;
    auto container = addContainer(mc, "Sends");
    auto send = createSend(mc);
    set(*send, SendEffect::SendIndex, 1.0f);
    set(*send, SendEffect::Gain, 0.0f);
    send->prepareToPlay(rate, blockSize);

    juce::AudioSampleBuffer out(2, blockSize);
    // Renders one block of ones and returns the send gain at its first and last sample. Both are
    // read before the container renders, since that clears them.
    auto step = [&]
    {
        auto b = constant(1.0f, 1.0f);
        renderSend(*send, b);
        const float first = sent(*container, 0, 0), last = sent(*container, 0, blockSize - 1);
        out.clear();
        renderContainer(*container, out);
        return std::make_pair(first, last);
    };

    EXPECT_EQ(step(), std::make_pair(1.0f, 1.0f));

    send->setBypassed(true);
    auto fading = step();
    EXPECT_NEAR(fading.first, 1.0f, 1e-6f);
    // The last sample is one step short of the end of the fade. A straight fade over 512 samples
    // would leave about 0.002 there, which the tolerance allows.
    EXPECT_NEAR(fading.second, 0.0f, 3e-3f);

    send->setBypassed(false);
    auto back = step();
    // Leaving bypass fades in from silence instead of jumping back to full level.
    EXPECT_NEAR(back.first, 0.0f, 1e-6f);
    EXPECT_NEAR(back.second, 1.0f, 3e-3f);
}

TEST(SendContainer, RendersItsSendBufferToItsOutputAndClearsIt)
{
    ModuleTestController mc;
    auto container = addContainer(mc, "Sends");
    auto send = createSend(mc);
    set(*send, SendEffect::SendIndex, 1.0f);
    set(*send, SendEffect::Gain, 0.0f);
    send->prepareToPlay(rate, blockSize);

    auto b = constant(0.5f, -0.25f);
    renderSend(*send, b);

    juce::AudioSampleBuffer out(2, blockSize);
    out.clear();
    renderContainer(*container, out);
    EXPECT_FLOAT_EQ(out.getSample(0, 7), 0.5f);
    EXPECT_FLOAT_EQ(out.getSample(1, 7), -0.25f);

    // Nothing received: nothing added.
    out.clear();
    renderContainer(*container, out);
    // JUCE drops the cleared flag as soon as write access is requested, so a container that
    // touched the buffer but added silence passes through the second condition.
    EXPECT_TRUE(out.hasBeenCleared() || out.getMagnitude(0, blockSize) == 0.0f);
    EXPECT_FLOAT_EQ(container->getAttribute(0), 1.0f);
}

TEST(SendEffect, StateRoundTripKeepsItsKeys)
{
    ModuleTestController mc;
    addContainer(mc, "Sends");
    auto send = createSend(mc);
    set(*send, SendEffect::Gain, -12.0f);
    set(*send, SendEffect::ChannelOffset, 2.0f);
    set(*send, SendEffect::SendIndex, 1.0f);
    set(*send, SendEffect::Smoothing, 0.0f);

    auto state = send->exportAsValueTree();

    for (auto key : { "Gain", "ChannelOffset", "SendIndex", "Smoothing" })
        EXPECT_TRUE(state.hasProperty(key)) << key;

    auto copy = createSend(mc);
    copy->restoreFromValueTree(state);
    EXPECT_NEAR(copy->getAttribute(SendEffect::Gain), -12.0f, 1e-4f);
    EXPECT_FLOAT_EQ(copy->getAttribute(SendEffect::ChannelOffset), 2.0f);
    // The connection follows from the restored index, because the container lives in the same
    // controller as the copy.
    EXPECT_NE(copy->getConnectedContainer(), nullptr);
    EXPECT_FLOAT_EQ(copy->getAttribute(SendEffect::Smoothing), 0.0f);

    state.removeProperty("Smoothing", nullptr);
    copy->restoreFromValueTree(state);
    // Smoothing was 0 in the copy before this restore, so reading 1 shows that a missing key
    // switches it on and does not keep the old value.
    EXPECT_FLOAT_EQ(copy->getAttribute(SendEffect::Smoothing), 1.0f);
}
