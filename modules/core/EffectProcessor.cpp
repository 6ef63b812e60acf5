/*
 * Drives three kinds of effect around a concrete applyEffect(): one works on each voice's buffer,
 * one on the summed buffer per sub-block, one on the whole block after the voices. Modulation
 * values are calculated for a range first, and the effect then reads them while it processes that
 * range. Silent output blocks are counted against silenceBlockLimit, which prepareToPlay()
 * derives, and an effect that suspends on silence stops working once the count is past the limit
 * and its input is silent too. The master kind adds a bypass that crossfades over several blocks,
 * driven by softBypassState and bypassRamp, which other threads change under the processing lock.
 */
#include "modules/core/EffectProcessor.h"

#include "controller/KillStateHandler.h"
#include "controller/MainController.h"
#include "toolkit/buffers/PeakScan.h"
#include "toolkit/identifiers/IdentifierTable.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mivo
{
std::unique_ptr<juce::ScopedLock> lockProcessingOffAudioThread(MainController* mc)
{
    // Null means no lock was taken, which is normal on the audio thread, so callers must not treat
    // it as a failure.
    if (mc == nullptr || mc->getKillStateHandler().isAudioThread())
        return nullptr;

    // The lock lasts as long as the returned pointer: the caller has to keep it in a named local,
    // since a discarded result unlocks at once.
    return std::make_unique<juce::ScopedLock>(mc->getLock());
}

// EffectProcessor ------------------------------------------------------------------------------

EffectProcessor::EffectProcessor(MainController* mc, const juce::String& id, int numVoices)
    : Processor(mc, id, numVoices)
{
}

EffectProcessor::~EffectProcessor()
{
    // The chains go while this object is still an EffectProcessor, so a virtual call made during
    // their teardown would still reach the overrides of this class.
    modChains.clear();
}

void EffectProcessor::finaliseModulationChains(bool leaveUnmade)
{
    modChains.finalise(leaveUnmade);
    modulationChainsFinalised = true;
}

void EffectProcessor::handleMivoEvent(const MivoEvent& e)
{
    for (int i = 0; i < modChains.size(); ++i)
        if (auto c = modChains.getChain(i); c != nullptr && c->hasActiveTimeVariantMods())
            c->handleMivoEvent(e);
}

void EffectProcessor::calculateModulation(int startSample, int numSamples)
{
    modChains.calculateMonophonicValues(startSample, numSamples);

    // Voice 0 is the one voice of the monophonic and master kinds: both are built with numVoices
    // 1, and their start, stop and reset calls use index 0 as well.
    for (int i = 0; i < modChains.size(); ++i)
        if (auto* c = modChains[i])
            c->calculateVoiceValues(0, startSample, numSamples);
}

// Null has two meanings here, a missing chain or a constant one. A caller that gets null asks
// getModulationValue(), which tells them apart: neutralValue for the first, the chain's single
// value for the second.
const float* EffectProcessor::getModulationValues(int chainIndex, int startSample) const noexcept
{
    auto* c = modChains[chainIndex];
    return c != nullptr ? c->getValuesFrom(startSample) : nullptr;
}

float EffectProcessor::getModulationValue(int chainIndex, int sampleIndex, float neutralValue) const noexcept
{
    auto* c = modChains[chainIndex];

    if (c == nullptr)
        return neutralValue;

    // The pointer already starts at sampleIndex, so its first element is the wanted value.
    if (auto* values = c->getValuesFrom(sampleIndex))
        return values[0];

    return c->getConstantValue();
}

void EffectProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    Processor::prepareToPlay(sampleRate, samplesPerBlock);
    modChains.prepareToPlay(sampleRate, samplesPerBlock);

    // Without a valid sample rate the previous limit stays, 86 at first, which also avoids a
    // division by zero.
    if (sampleRate > 0.0)
    {
        // The limit is about half a second in blocks: 512 samples at 44100 Hz last 11.6 ms, and
        // 500 / 11.6 gives 43. Blocks shorter than 1 ms count as 1 ms, so the limit never exceeds
        // 500: 32 samples at 48000 Hz give 500 blocks, a third of a second.
        const double blockMs = (double) samplesPerBlock / sampleRate * 1000.0;
        silenceBlockLimit = juce::roundToInt(500.0 / std::max(blockMs, 1.0));
    }

    // The cast gives null both for no parent and for a parent of another type, and either reads as
    // not being in a send container. The answer is stored, so it follows a change of parent only
    // at the next prepareToPlay().
    auto generator = dynamic_cast<SoundGeneratorSeam*>(findParent(true));
    inSendContainer = generator != nullptr && generator->isSendContainer();
}

bool EffectProcessor::isSilentPair(const float* l, const float* r, int numSamples)
{
    if (numSamples <= 0)
        return true;

    const float threshold = RoutableProcessor::getSilenceThreshold();

    // Every sample counts: a loud tail shorter than a vector group must not read as silence.
    auto peak = [numSamples](const float* d)
    {
        const auto range = peakScan::findMinAndMax(d, numSamples);
        // The larger distance from zero of the two extremes: a range of -0.5 to 0.1 peaks at 0.5.
        return std::max(std::abs(range.getStart()), std::abs(range.getEnd()));
    };

    if (peak(l) > threshold)
        return false;

    // A single channel passed twice is not scanned again. A peak exactly at the threshold still
    // counts as silent.
    return r == l || peak(r) <= threshold;
}

bool EffectProcessor::isSilent(const juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    const int numChannels = b.getNumChannels();

    if (numChannels == 0 || numSamples <= 0)
        return true;

    for (int c = 0; c < numChannels; c += 2)
    {
        const float* l = b.getReadPointer(c, startSample);
        // With an odd channel count the last channel is paired with itself: three channels are
        // checked as 0/1 and 2/2.
        const float* r = c + 1 < numChannels ? b.getReadPointer(c + 1, startSample) : l;

        if (! isSilentPair(l, r, numSamples))
            return false;
    }

    return true;
}

// VoiceEffectProcessor -------------------------------------------------------------------------

VoiceEffectProcessor::VoiceEffectProcessor(MainController* mc, const juce::String& id, int numVoices)
    : EffectProcessor(mc, id, numVoices)
{
    // At least one state exists even for numVoices 0. Later accesses check the index against this
    // array's size, not against the voice count.
    voiceStates.insertMultiple(0, {}, std::max(1, numVoices));
}

bool VoiceEffectProcessor::isCurrentlySuspended() const
{
    if (! isSuspendedOnSilence())
        return false;

    // One voice that is active and not suspended keeps the whole effect awake. With no active
    // voice at all the loop finds nothing and the effect reports itself suspended.
    for (const auto& s : voiceStates)
        if (s.active && ! s.suspended)
            return false;

    return true;
}

void VoiceEffectProcessor::preRenderCallback(int startSample, int numSamples)
{
    // renderVoice() calculates voice values only, so this has to run first for the same range.
    modChains.calculateMonophonicValues(startSample, numSamples);

    if (renderMonophonically)
        for (int i = 0; i < modChains.size(); ++i)
            if (auto* c = modChains[i])
                c->calculateVoiceValues(0, startSample, numSamples);
}

void VoiceEffectProcessor::renderVoice(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    for (int i = 0; i < modChains.size(); ++i)
        if (auto* c = modChains[i])
            c->calculateVoiceValues(voiceIndex, startSample, numSamples);

    // Modulation was calculated for the whole range above, so each slice reads its part of one
    // calculation. A range of 150 samples arrives as 64, 64 and 22.
    forEachSlice(startSample, numSamples, [&](int s, int n) { applyEffect(voiceIndex, b, s, n); });
}

void VoiceEffectProcessor::startVoice(int voiceIndex, const MivoEvent& noteOn)
{
    modChains.startVoice(voiceIndex, noteOn);

    // Zero silent blocks, not suspended, active: a reused voice index must not inherit the silence
    // count of the note before, or it could be suspended at once.
    if (isSuspendedOnSilence() && juce::isPositiveAndBelow(voiceIndex, voiceStates.size()))
        voiceStates.getReference(voiceIndex) = { 0, false, true };
}

void VoiceEffectProcessor::stopVoice(int voiceIndex)
{
    // The voice state stays active, as a stopped voice can still sound until resetVoice() marks it
    // inactive.
    modChains.stopVoice(voiceIndex);
}

void VoiceEffectProcessor::resetVoice(int voiceIndex)
{
    modChains.resetVoice(voiceIndex);

    // The silence count may stay as it is, because startVoice() overwrites the whole state.
    if (isSuspendedOnSilence() && juce::isPositiveAndBelow(voiceIndex, voiceStates.size()))
        voiceStates.getReference(voiceIndex).active = false;
}

bool VoiceEffectProcessor::checkVoiceSuspension(int voiceIndex, const juce::AudioSampleBuffer& input)
{
    if (! isSuspendedOnSilence() || ! juce::isPositiveAndBelow(voiceIndex, voiceStates.size()))
        return false;

    auto& s = voiceStates.getReference(voiceIndex);

    // The count comes from updateVoiceTailState(). With a limit of 43 the input is first scanned
    // when 44 silent output blocks in a row have been counted; until then the scan is saved.
    if (s.silentBlocks <= silenceBlockLimit)
    {
        s.suspended = false;
        return false;
    }

    if (isSilent(input, 0, input.getNumSamples()))
    {
        s.suspended = true;
        return true;
    }

    return false;
}

bool VoiceEffectProcessor::updateVoiceTailState(int voiceIndex, const juce::AudioSampleBuffer& output)
{
    // False also covers an effect that neither has a tail nor suspends, and an index out of range,
    // so it does not prove that the output was audible.
    if ((! hasTail() && ! isSuspendedOnSilence()) || ! juce::isPositiveAndBelow(voiceIndex, voiceStates.size()))
        return false;

    const bool silent = isSilent(output, 0, output.getNumSamples());
    tailActive = ! silent;

    auto& s = voiceStates.getReference(voiceIndex);

    if (silent)
    {
        ++s.silentBlocks;
        return true;
    }

    // One audible block restarts the count: suspension needs an unbroken run of silent blocks.
    s.silentBlocks = 0;
    return false;
}

// MonophonicEffectProcessor --------------------------------------------------------------------

MonophonicEffectProcessor::MonophonicEffectProcessor(MainController* mc, const juce::String& id)
    : EffectProcessor(mc, id, 1)
{
}

void MonophonicEffectProcessor::renderNextBlock(juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    calculateModulation(startSample, numSamples);
    forEachSlice(startSample, numSamples, [&](int s, int n) { applyEffect(buffer, s, n); });

    // An empty buffer or range leaves the last meter values standing.
    if (buffer.getNumChannels() > 0 && numSamples > 0)
    {
        currentValues.outL = buffer.getMagnitude(0, startSample, numSamples);
        currentValues.outR = buffer.getNumChannels() > 1 ? buffer.getMagnitude(1, startSample, numSamples)
                                                         : currentValues.outL.load();
    }
}

// MasterEffectProcessor ------------------------------------------------------------------------

MasterEffectProcessor::MasterEffectProcessor(MainController* mc, const juce::String& id)
    : EffectProcessor(mc, id, 1)
{
    matrix.setOwnerProcessor(this);
    matrix.resetConnections();
    // Two allowed connections make findRoutedChannels() insist on both a left and a right source.
    matrix.setNumAllowedConnections(2);
    matrix.ownerFlag2 = true;
    bypassRamp.setCurrentAndTargetValue(1.0f);
}

MasterEffectProcessor::~MasterEffectProcessor() = default;

void MasterEffectProcessor::setBypassed(bool shouldBeBypassed, juce::NotificationType notify)
{
    Processor::setBypassed(shouldBeBypassed, notify);
    setSoftBypass(shouldBeBypassed, true);
}

void MasterEffectProcessor::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    EffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    if (sampleRate > 0.0 && samplesPerBlock > 0)
    {
        // The ramp takes one step per block and lasts about 0.1 s: 44100 / 512 * 0.1 is 8.6, so 8
        // steps. Very large blocks give 0 steps (8192 samples: 0.54), and a new target is then
        // reached immediately.
        rampLengthInBlocks = (int) std::floor(sampleRate / samplesPerBlock * 0.1);
        bypassRamp.reset(rampLengthInBlocks);
    }

    silentBlocks = 0;
    suspended = false;
}

juce::ValueTree MasterEffectProcessor::exportAsValueTree() const
{
    auto v = EffectProcessor::exportAsValueTree();
    v.addChild(matrix.exportAsValueTree(), -1, nullptr);
    return v;
}

void MasterEffectProcessor::restoreFromValueTree(const juce::ValueTree& v)
{
    EffectProcessor::restoreFromValueTree(v);

    static const juce::Identifier routingMatrixId = mivo::IdentifierTable::get("RoutingMatrix");
    const auto m = v.getChildWithName(routingMatrixId);

    // State without this child keeps the current routing.
    if (m.isValid())
        matrix.restoreFromValueTree(m);
}

void MasterEffectProcessor::renderNextBlock(juce::AudioSampleBuffer&, int startSample, int numSamples)
{
    // The audio is left alone here: this kind processes it once per block in renderWholeBuffer(),
    // and the sub-blocks only bring the modulation up to date.
    calculateModulation(startSample, numSamples);
}

void MasterEffectProcessor::updateSoftBypass()
{
    // Going into bypass jumps, coming out of it fades in. setBypassed() differs, as it ramps both
    // ways.
    setSoftBypass(isBypassed(), ! isBypassed());
}

void MasterEffectProcessor::setSoftBypass(bool shouldBeBypassed, bool useRamp)
{
    // The block reads the ramp: a change from another thread (a restore, a script, the loading
    // thread resuming the voices) takes the processing lock, so that two such changes and a block
    // never meet.
    const auto sl = lockProcessingOffAudioThread(getMainController());

    // The silence count starts afresh, so an effect that has just been switched cannot suspend
    // itself on blocks counted before the change.
    silentBlocks = 0;
    suspended = false;

    const float target = shouldBeBypassed ? 0.0f : 1.0f;
    const int endState = shouldBeBypassed ? Bypassed : Active;

    if (! useRamp)
    {
        softBypassState = endState;
        bypassRamp.setCurrentAndTargetValue(target);
        return;
    }

    // Asking again for the current target leaves a running fade alone instead of restarting it.
    if (bypassRamp.getTargetValue() != target)
        bypassRamp.setTargetValue(target);

    if (softBypassState != endState)
        softBypassState = Ramping;

    // No fade is left to run when the ramp has 0 steps, or when a bypass is taken back before a
    // block has stepped the ramp (current value still 1, target 1 again). The state then settles
    // here, without waiting for a block.
    if (bypassRamp.getCurrentValue() == bypassRamp.getTargetValue())
        softBypassState = endState;
}

void MasterEffectProcessor::updateMeters(const juce::AudioSampleBuffer& view, bool hasRight)
{
    const int n = view.getNumSamples();
    const bool clear = view.hasBeenCleared();
    currentValues.outL = clear || view.getNumChannels() < 1 ? 0.0f : peakScan::findMagnitude(view.getReadPointer(0), n);

    if (hasRight)
        currentValues.outR = clear || view.getNumChannels() < 2 ? 0.0f : peakScan::findMagnitude(view.getReadPointer(1), n);
}

void MasterEffectProcessor::sendMatrixPeaks(const juce::AudioSampleBuffer& buffer)
{
    if (! matrix.anyChannelHasPeakListener())
        return;

    // Channels without a listener, and those of a cleared buffer, report 0. The size of this array
    // is why the loop stops at maxChannels.
    std::array<float, maxChannels> values {};
    const bool clear = buffer.hasBeenCleared();

    for (int c = 0; c < std::min(buffer.getNumChannels(), (int) maxChannels); ++c)
        if (matrix.getPeakListenerCount(c) >= 1 && ! clear)
            values[(size_t) c] = buffer.getMagnitude(c, 0, buffer.getNumSamples());

    matrix.setGainValues(values.data(), true);
    matrix.setGainValues(values.data(), false);
}

namespace
{
/** dest[i] = gains[i] · source[i] (source given) or dest[i] · gains[i] (+ add[i], add given). */
void rampPass(float* dest, const float* source, const float* add, const float* gains, int n) noexcept
{
    // The index carries over from the vector loop to the scalar one: with n = 10 the first handles
    // samples 0 to 7 and the second 8 and 9. Without SSE2 the scalar loop does them all.
    int i = 0;

#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4)
    {
        // Unaligned loads and stores, since the channel pointers may start at any sample.
        const __m128 g = _mm_loadu_ps(gains + i);
        __m128 x = source != nullptr ? _mm_mul_ps(g, _mm_loadu_ps(source + i)) : _mm_mul_ps(_mm_loadu_ps(dest + i), g);

        // Added after the multiplication, so the gain does not touch the added signal.
        if (add != nullptr)
            x = _mm_add_ps(x, _mm_loadu_ps(add + i));

        _mm_storeu_ps(dest + i, x);
    }
#endif

    for (; i < n; ++i)
    {
        float x = source != nullptr ? gains[i] * source[i] : dest[i] * gains[i];

        if (add != nullptr)
            x = x + add[i];

        dest[i] = x;
    }
}

/** The ramp from startGain to endGain over numSamples on each channel of dest: from source's
    channels (a copy with the ramp) or in place, then with add's channels added. */
void applyRampTable(juce::AudioSampleBuffer& dest, const juce::AudioSampleBuffer* source, const juce::AudioSampleBuffer* add,
                    int numSamples, float startGain, float endGain) noexcept
{
    // The increment and the running sum of juce::AudioBuffer's ramps.
    const float increment = (endGain - startGain) / (float) numSamples;
    // With a source its channel count decides, so a destination with more channels keeps the
    // others unchanged. It must have at least as many.
    const int numChannels = source != nullptr ? source->getNumChannels() : dest.getNumChannels();
    constexpr int chunk = 256;
    float gains[chunk];
    float gain = startGain;

    for (int pos = 0; pos < numSamples; pos += chunk)
    {
        const int n = std::min(chunk, numSamples - pos);

        for (int i = 0; i < n; ++i)
        {
            // The value is stored before it is stepped, so endGain itself is not reached: 0 to 1
            // over 4 samples gives 0, 0.25, 0.5, 0.75, and the next block begins at 1. The sum
            // runs on across chunks.
            gains[i] = gain;
            gain += increment;
        }

        for (int c = 0; c < numChannels; ++c)
            rampPass(dest.getWritePointer(c, pos), source != nullptr ? source->getReadPointer(c, pos) : nullptr,
                     add != nullptr ? add->getReadPointer(c, pos) : nullptr, gains, n);
    }
}
} // namespace

bool MasterEffectProcessor::findRoutedChannels(const juce::AudioSampleBuffer& buffer, int& first, int& right) const
{
    const int l = leftSourceChannel;
    const int r = rightSourceChannel;
    const bool stereoRules = matrix.getNumAllowedConnections() == 2;
    // With two allowed connections, left 0 and right -1 is refused; with any other number one side
    // is enough.
    const bool channelsSet = stereoRules ? (l != -1 && r != -1) : (l != -1 || r != -1);
    const int numDestinations = matrix.getNumDestinationChannels();

    if (! channelsSet || l >= numDestinations || r >= numDestinations)
        return false;

    first = l != -1 ? l : r;
    // Left and right on the same channel give -1 here, so that channel is processed once, not
    // twice. For l = -1 and r = 3 the result is first = 3 and right = -1.
    right = l != -1 && r != -1 && r != l ? r : -1;
    // A right of -1 passes this test. The check keeps the caller from taking a pointer to a
    // channel the buffer lacks.
    return first < buffer.getNumChannels() && right < buffer.getNumChannels();
}

void MasterEffectProcessor::renderWholeBuffer(juce::AudioSampleBuffer& buffer)
{
    // Read once, so the whole block follows one branch even though the state may be rewritten
    // further down.
    const int state = softBypassState.load();

    if (state == Bypassed)
        return;

    int first = 0, r = -1;

    if (! findRoutedChannels(buffer, first, r))
        return;

    const bool hasRight = r != -1;
    const int numSamples = buffer.getNumSamples();
    float* channels[2] = { buffer.getWritePointer(first), hasRight ? buffer.getWritePointer(r) : nullptr };
    // The view refers to the buffer's own memory: applyEffect() works in place and sees the routed
    // channels as 0 and 1, whatever their real numbers.
    juce::AudioSampleBuffer view(channels, hasRight ? 2 : 1, numSamples);

    if (state == Ramping)
    {
        silentBlocks = 0;
        suspended = false;

        // One ramp step per block, spread over its samples: with 8 steps a fade-out's first block
        // runs from 1 to 0.875 while the dry signal runs from 0 to 0.125. The limits absorb
        // rounding beyond 0 and 1.
        const float g0 = std::min(1.0f, bypassRamp.getCurrentValue());
        const float g1 = std::max(0.0f, bypassRamp.getNextValue());

        // The dry signal goes through the chain's two ramp channels, whichever channels are routed.
        const bool mixDry = ! isInSendContainer() && dryBuffer != nullptr
                            && dryBuffer->getNumChannels() >= view.getNumChannels()
                            && dryBuffer->getNumSamples() >= numSamples;

        // JUCE's ramps step their gain sample by sample for each channel: the gains are stepped
        // once into a table, the same running sum, and the channels scaled from it; the wet ramp
        // and the dry mix run in one pass. Constant gains and a cleared view keep JUCE's calls,
        // which treat them apart.
        const bool dryRamps = mixDry && (1.0f - g0) != (1.0f - g1);

        // The dry signal has to be copied before applyEffect(), which overwrites the view.
        if (dryRamps)
            applyRampTable(*dryBuffer, &view, nullptr, numSamples, 1.0f - g0, 1.0f - g1);
        else if (mixDry)
            for (int c = 0; c < view.getNumChannels(); ++c)
                dryBuffer->copyFromWithRamp(c, 0, view.getReadPointer(c), numSamples, 1.0f - g0, 1.0f - g1);

        applyEffect(view, 0, numSamples);
        tailActive = ! isSilent(view, 0, numSamples);

        // With a dry mix the table is used only if both gains really ramp, because this one pass
        // also adds the dry signal. Otherwise the branch below scales first and then adds.
        if (g0 != g1 && ! view.hasBeenCleared() && (! mixDry || dryRamps))
            applyRampTable(view, nullptr, mixDry ? dryBuffer : nullptr, numSamples, g0, g1);
        else
        {
            view.applyGainRamp(0, numSamples, g0, g1);

            if (mixDry)
                for (int c = 0; c < view.getNumChannels(); ++c)
                    view.addFrom(c, 0, *dryBuffer, c, 0, numSamples);
        }

        if (! bypassRamp.isSmoothing())
        {
            // The ramp has arrived, so g1 is close to 0 or 1 and the midpoint tells which way the
            // fade went. Resetting at the end of a fade-out keeps old effect state from sounding
            // when the effect comes back.
            if (g1 < 0.5f)
            {
                resetEffectState();
                softBypassState = Bypassed;
            }
            else
                softBypassState = Active;
        }

        updateMeters(view, hasRight);

        // Bypassed blocks return before the meters, so the last fade block has to zero them, after
        // updateMeters() has written its values.
        if (softBypassState == Bypassed)
            currentValues.outL = currentValues.outR = 0.0f;
    }
    else
    {
        // The scan comes last, so it runs only once enough silent output blocks are counted. The
        // count is not changed while suspended, so the effect sleeps on until its input is
        // audible.
        if (isSuspendedOnSilence() && silentBlocks > silenceBlockLimit && isSilent(view, 0, numSamples))
        {
            suspended = true;
            currentValues.outL = currentValues.outR = 0.0f;

            // This path returns before sendMatrixPeaks(), so the listeners get their zeros here
            // instead of keeping the last peaks.
            if (matrix.anyChannelHasPeakListener())
            {
                std::array<float, maxChannels> zeros {};
                matrix.setGainValues(zeros.data(), true);
                matrix.setGainValues(zeros.data(), false);
            }

            return;
        }

        suspended = false;
        applyEffect(view, 0, numSamples);
        finishActiveBlock(view, hasRight);
    }

    sendMatrixPeaks(buffer);
}

void MasterEffectProcessor::finishActiveBlock(const juce::AudioSampleBuffer& view, bool hasRight)
{
    // The silence check and the meters read the same peaks: one pass over each channel serves both.
    const int numSamples = view.getNumSamples();
    const int numViewChannels = view.getNumChannels();
    // Two entries suffice, as the views passed in have one or two channels. With no samples the
    // ranges stay at zero, which the meters then show.
    juce::Range<float> ranges[2];

    for (int c = 0; c < numViewChannels && numSamples > 0; ++c)
        ranges[c] = peakScan::findMinAndMax(view.getReadPointer(c), numSamples);

    const float threshold = RoutableProcessor::getSilenceThreshold();
    auto peak = [](juce::Range<float> r) { return std::max(std::abs(r.getStart()), std::abs(r.getEnd())); };
    auto magnitude = [](juce::Range<float> r) { return juce::jmax(r.getStart(), -r.getStart(), r.getEnd(), -r.getEnd()); };
    const bool silent = numSamples <= 0 || (peak(ranges[0]) <= threshold && (numViewChannels < 2 || peak(ranges[1]) <= threshold));

    if (isSuspendedOnSilence())
    {
        // The count follows the output, not the input, so a reverb-like tail holds off suspension
        // until it has died away.
        silentBlocks = silent ? silentBlocks + 1 : 0;
        tailActive = ! silent;
    }
    else
    {
        // Without suspension a tail is reported only by effects that declare one, and the count
        // stays at 0.
        tailActive = hasTail() && ! silent;
        silentBlocks = 0;
    }

    const bool clear = view.hasBeenCleared();
    currentValues.outL = clear ? 0.0f : magnitude(ranges[0]);

    if (hasRight)
        currentValues.outR = clear ? 0.0f : magnitude(ranges[1]);
}

bool MasterEffectProcessor::renderWholeBufferWith(MasterEffectProcessor& next, juce::AudioSampleBuffer& buffer)
{
    // Only where both would just run applyEffect() on the same stereo pair: active, neither able to
    // suspend itself in this block, and no peak listener reading the buffer between them.
    if (softBypassState.load() != Active || next.softBypassState.load() != Active)
        return false;

    if ((isSuspendedOnSilence() && silentBlocks > silenceBlockLimit)
        || (next.isSuspendedOnSilence() && next.silentBlocks > next.silenceBlockLimit))
        return false;

    if (matrix.anyChannelHasPeakListener() || next.matrix.anyChannelHasPeakListener())
        return false;

    int first = 0, right = -1, nextFirst = 0, nextRight = -1;

    // A missing right channel rules the pair out, since applyEffectWith() works on stereo views.
    if (! findRoutedChannels(buffer, first, right) || right == -1 || ! next.findRoutedChannels(buffer, nextFirst, nextRight)
        || nextFirst != first || nextRight != right)
        return false;

    const int numSamples = buffer.getNumSamples();
    float* channels[2] = { buffer.getWritePointer(first), buffer.getWritePointer(right) };
    juce::AudioSampleBuffer view(channels, 2, numSamples);
    const float* between[2] = {};

    // The last condition, because this call does the processing: once it returns true the buffer
    // holds the output of both effects, and falling back to separate rendering would apply them
    // twice.
    if (numSamples <= 0 || ! applyEffectWith(next, view, between))
        return false;

    suspended = false;
    next.suspended = false;
    // The view already carries next's output, so this effect's silence count and meters are taken
    // from between. The cast only satisfies the buffer's constructor; finishActiveBlock() just
    // reads.
    finishActiveBlock(juce::AudioSampleBuffer(const_cast<float**>(between), 2, numSamples), true);
    next.finishActiveBlock(view, true);
    return true;
}
} // namespace mivo
