/*
 * Feeds a copy of the signal to a send container elsewhere in the module tree. Choosing an index
 * searches the tree and swaps the target under a write lock; the audio code only tries to read
 * that lock, so it drops a send rather than wait. The gain moves in steps of one per processed
 * block, and each block is sent with a start and an end gain that also carry modulation and
 * bypass. prepareToPlay sets the number of steps and repeats a search that found nothing.
 */
#include "modules/effects/SendEffect.h"

#include "controller/EngineLocks.h"
#include "controller/MainController.h"
#include "modules/effects/Decibels.h"
#include "modules/synths/SendContainer.h"

#include <cmath>

namespace mivo
{
namespace
{
// Walks the tree depth first, adding a container before those beneath it, and so fixes the
// numbering that connectTo uses. If A holds B and C follows A, their indices are 1, 2 and 3;
// inserting a container ahead of them shifts these numbers.
void collectSendContainers(Processor* p, juce::Array<SendContainer*>& result)
{
    if (p == nullptr)
        return;

    if (auto s = dynamic_cast<SendContainer*>(p))
        result.add(s);

    // A container's generators come after its internal chains, in the order it holds them.
    if (auto chain = dynamic_cast<ModulatorSynthChain*>(p))
    {
        for (int i = 0; i < chain->getNumInternalChains(); ++i)
            collectSendContainers(chain->getChildProcessor(i), result);

        for (int i = 0; i < chain->getNumSynths(); ++i)
            collectSendContainers(chain->getSynth(i), result);

        // The children were visited above, so falling through to the general loop could list
        // containers twice.
        return;
    }

    for (int i = 0; i < p->getNumChildProcessors(); ++i)
        collectSendContainers(p->getChildProcessor(i), result);
}
} // namespace

SendEffect::SendEffect(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
{
    containerLock.setEnabled(true);

    using CD = ModulatorChain::Collection::ConstructionData;
    modChains.addChainRecord(CD { this, "Send Modulation", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
    finaliseModulationChains();

    for (auto n : { "Gain", "ChannelOffset", "SendIndex", "Smoothing" })
        parameterNames.add(n);

    // Any channel of the block may be sent, not just a stereo pair.
    matrix.setNumAllowedConnections(-1);
}

SendEffect::~SendEffect() = default;

float SendEffect::getAttribute(int index) const
{
    switch (index)
    {
        // Reports the target, so a gain just set reads back in full while the ramp is still under
        // way.
        case Gain: return decibels::fromFactor(gain.target);
        case ChannelOffset: return (float) channelOffset;
        case SendIndex: return (float) sendIndex;
        case Smoothing: return smoothing ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

float SendEffect::getDefaultValue(int index) const
{
    switch (index)
    {
        case Gain: return -100.0f;
        case Smoothing: return 1.0f;
        default: return 0.0f;
    }
}

void SendEffect::setInternalAttribute(int index, float value)
{
    // NaN would pass through the limits below and stay in the gain, or be cast to an integer.
    if (std::isnan(value))
        return;

    switch (index)
    {
        case Gain:
        {
            const float target = decibels::toFactor(std::min(value, 100.0f));

            // Setting the same value again leaves a running ramp alone instead of stretching it
            // out.
            if (target == gain.target)
                break;

            gain.target = target;

            if (rampLength > 0)
            {
                // Starts from the gain reached so far, so a change in mid-ramp does not jump. From
                // 0 to 0.6 in 6 blocks, the step is 0.1.
                gain.step = (target - gain.current) / (float) rampLength;
                gain.stepsLeft = rampLength;
            }
            else
            {
                gain.current = target;
                gain.stepsLeft = 0;
            }
            break;
        }
        case ChannelOffset: channelOffset = (int) juce::jlimit(-1.0f, (float) RoutableProcessor::maxChannels, value); break;
        case SendIndex: connectTo((int) juce::jlimit(-1.0f, 1024.0f, value)); break;
        case Smoothing: smoothing = value > 0.5f; break;
        default: break;
    }
}

void SendEffect::connectTo(int index)
{
    sendIndex = index;

    juce::Array<SendContainer*> containers;

    if (auto mc = getMainController())
    {
        // The inner scope ends this lock before the write lock is taken, so the tree search does
        // not keep applyEffect from reading the target.
        ScopedEngineLock il(*mc, LockHelpers::IteratorLock, isOnAir());
        collectSendContainers(mc->getMainSynthChain(), containers);
    }

    // Index 0 and -1 fail this test and disconnect the send, as does an index past the last
    // container.
    SendContainer* target = juce::isPositiveAndBelow(index - 1, containers.size()) ? containers[index - 1] : nullptr;

    ReadWriteSpinLock::ScopedWriteLock sl(containerLock);
    container = target;
}

SendContainer* SendEffect::getConnectedContainer() const
{
    return container.get();
}

void SendEffect::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    if (sampleRate > 0.0 && samplesPerBlock > 0)
        rampLength = samplesPerBlock < 2 ? 1 : (int) std::floor(sampleRate / samplesPerBlock * 0.08);

    // A pending ramp is dropped, since its step was worked out for the former block count.
    gain.current = gain.target;
    gain.stepsLeft = 0;

    // A container added after the state was restored is found now.
    if (sendIndex != 0 && container.get() == nullptr)
        connectTo(sendIndex);
}

void SendEffect::setSoftBypass(bool shouldBeBypassed, bool useRamp)
{
    // Kept apart from the base class state so that applyEffect can fade the send itself.
    bypassedNow.store(shouldBeBypassed);
    MasterEffectProcessor::setSoftBypass(shouldBeBypassed, useRamp);
}

void SendEffect::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    // Never waits: while the target changes, this block's send is skipped.
    ReadWriteSpinLock::ScopedTryRead sl(containerLock);

    if (! sl.ok() || numSamples <= 0)
        return;

    auto c = container.get();

    if (c == nullptr)
        return;

    float a = gain.current;

    if (gain.stepsLeft > 0)
    {
        --gain.stepsLeft;
        // The last step takes the target itself, so rounding errors from repeated adding do not
        // remain.
        gain.current = gain.stepsLeft == 0 ? gain.target : gain.current + gain.step;
    }

    float e = gain.current;

    // The ramp above still counts down, so turning smoothing back on finds it up to date.
    if (! smoothing)
        a = e = gain.target;

    const float modStart = getModulationValue(SendLevel, startSample);
    const float modEnd = getModulationValue(SendLevel, startSample + numSamples - 1);

    const bool nowBypassed = bypassedNow.load();
    // Bypass fades within one block: the first bypassed block runs from the old gain to 0, later
    // ones from 0 to 0, and the first active one rises from 0.
    const float startGain = bypassedBefore ? 0.0f : a * modStart;
    const float endGain = nowBypassed ? 0.0f : e * modEnd;
    bypassedBefore = nowBypassed;

    c->addSendSignal(b, startSample, numSamples, channelOffset, startGain, endGain);
}

juce::ValueTree SendEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();

    for (int i = 0; i < numParameters; ++i)
        v.setProperty(getIdentifierForParameterIndex(i), (double) getAttribute(i), nullptr);

    return v;
}

void SendEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    // Restoring the send index already runs a search, so the base state is restored first.
    for (int i = 0; i < numParameters; ++i)
    {
        const float fallback = i == Smoothing ? 1.0f : 0.0f;
        setAttribute(i, (float) v.getProperty(getIdentifierForParameterIndex(i), fallback), juce::dontSendNotification);
    }
}
} // namespace mivo
