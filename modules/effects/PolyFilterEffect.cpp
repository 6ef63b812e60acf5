/*
 * Filters either each voice on its own or the sum of the voices, with a separate filter bank for
 * each way. Watchers on the modulation chains choose the mode, and a switch hands the current
 * settings to the bank that takes over. In per-voice mode applyEffect renders the voice; otherwise
 * it only refills a tail counter, and renderNextBlock filters the sum in chunks until that counter
 * runs out. Both paths convert chain values through fillRecord, which also advances the intensity
 * ramp they share.
 */
#include "modules/effects/PolyFilterEffect.h"

#include "modules/effects/Decibels.h"
#include "modules/synths/ModulatorSynth.h"
#include "toolkit/text/FrequencyText.h"

#include <cmath>

namespace mivo
{
namespace
{
juce::String percentText(float v)
{
    return juce::String(juce::roundToInt(v * 100.0f)) + "%";
}

// Indexed by Attributes, so the order must follow that enum. The same strings are the property
// names in the saved tree, so renaming one loses that value from existing states.
const char* const attributeNames[] = { "Gain", "Frequency", "Q", "Mode", "Quality", "BipolarIntensity" };
} // namespace

juce::String PolyFilterEffect::getFrequencyText(float hz)
{
    return mivo::frequencyToText(hz);
}

PolyFilterEffect::PolyFilterEffect(MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor(mc, id, numVoices), polyBank(numVoices), monoBank(1)
{
    using CD = ModulatorChain::Collection::ConstructionData;
    using Type = ModulatorChain::Collection::Type;
    // The records are added in the order of InternalChains, since those enum values are used to
    // index the chains.
    modChains.addChainRecord(CD { this, "Frequency Modulation", Type::Normal, Modulation::GainMode });
    modChains.addChainRecord(CD { this, "Gain Modulation", Type::Normal, Modulation::GainMode });
    modChains.addChainRecord(CD { this, "Bipolar Freq Modulation", Type::Normal, Modulation::PanMode });
    modChains.addChainRecord(CD { this, "Q Modulation", Type::Normal, Modulation::GainMode });
    finaliseModulationChains();

    for (int i = 0; i < numInternalChains; ++i)
    {
        auto c = modChains.getChain(i);
        watchers[i].owner = this;
        watchers[i].handler = c->getHandler();
        c->getHandler()->addListener(&watchers[i]);
    }

    modChains.getChain(BipolarFrequencyChain)->setIsBipolar(true);

    juce::WeakReference<PolyFilterEffect> self(this);

    auto frequencyText = [self](float v)
    {
        auto e = self.get();
        // Maps 0 to 20 Hz and 1 to the set frequency: with 1020 Hz, a value of 0.5 reads as 520
        // Hz.
        return e == nullptr ? percentText(v) : getFrequencyText((e->frequency - 20.0f) * v + 20.0f);
    };

    modChains.getChain(FrequencyChain)->valueToTextConverter = frequencyText;
    modChains.getChain(BipolarFrequencyChain)->valueToTextConverter = frequencyText;
    modChains.getChain(GainChain)->valueToTextConverter = [self](float v)
    {
        auto e = self.get();
        return e == nullptr ? percentText(v) : juce::String((v - 0.5f) * 2.0f * e->gain, 1) + " dB";
    };

    for (auto s : { "FrequencyChainShown", "GainChainShown", "BipolarFreqChainShown" })
        editorStateIdentifiers.add(s);

    for (auto n : attributeNames)
        parameterNames.add(n);
}

PolyFilterEffect::~PolyFilterEffect()
{
    // The watchers are members of this class and are destroyed before the inherited chains, so a
    // handler still holding one would be left with a dangling pointer.
    for (int i = 0; i < numInternalChains; ++i)
        if (auto c = modChains.getChain(i))
            c->getHandler()->removeListener(&watchers[i]);

    masterReference.clear();
}

float PolyFilterEffect::getAttribute(int index) const
{
    switch (index)
    {
    case Gain:             return gain;
    case Frequency:        return frequency;
    case Q:                return q;
    case Mode:             return (float) mode;
    case Quality:          return (float) quality;
    case BipolarIntensity: return bipolarIntensity;
    default:               return 1.0f;
    }
}

float PolyFilterEffect::getDefaultValue(int index) const
{
    switch (index)
    {
    case Gain:             return 0.0f;
    case Frequency:        return 20000.0f;
    case Q:                return 1.0f;
    case Mode:             return (float) FilterBank::StateVariableLP;
    case Quality:          return 256.0f;
    case BipolarIntensity: return 0.0f;
    default:               return 1.0f;
    }
}

void PolyFilterEffect::setInternalAttribute(int index, float value)
{
    switch (index)
    {
    case Gain:
        gain = value;
        // The attribute stays in decibels while the bank gets a linear factor. Only the active
        // bank is told; the other one catches up in updatePerVoiceMode.
        getActiveBank().setGain(decibels::toFactor(value));
        break;
    case Frequency:
        frequency = value;
        getActiveBank().setFrequency(value);
        break;
    case Q:
        q = value;
        getActiveBank().setQ(value);
        break;
    case Mode:
        mode = (int) value;
        getActiveBank().setMode(mode);
        break;
    case Quality:
    {
        const int v = (int) value;

        // Other values are ignored and the previous quality stays: 128 is accepted, 100 and 0 are
        // not.
        if (v > 0 && juce::isPowerOfTwo(v))
            quality = v;

        break;
    }
    case BipolarIntensity:
        // The clamped value is what getAttribute returns. The ramp approaches it one step per
        // fillRecord call.
        bipolarIntensity = juce::jlimit(-1.0f, 1.0f, value);
        smoothedIntensity.setTargetValue(bipolarIntensity);
        break;
    default:
        break;
    }
}

void PolyFilterEffect::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    if (sampleRate <= 0.0)
        return;

    // The ramp length is 50 ms counted in steps of 64 samples: 44100 / 64 * 0.05 = 34.45, so 34
    // steps.
    smoothedIntensity.reset((int) std::floor(sampleRate / 64.0 * 0.05));
    smoothedIntensity.setCurrentAndTargetValue(bipolarIntensity);
    polyBank.setSampleRate(sampleRate);
    monoBank.setSampleRate(sampleRate);
}

void PolyFilterEffect::startVoice(int voiceIndex, const MivoEvent& noteOn)
{
    VoiceEffectProcessor::startVoice(voiceIndex, noteOn);
    polyBank.resetVoice(voiceIndex);

    // The summed filter is reset only when it was idle. A note that starts while others sound, or
    // during the tail, must not wipe the memory of a filter that is still running.
    if (! perVoiceMode && ! voicesActive)
    {
        monoBank.reset();
        tailCount = tailBlocks;
    }

    // Set in both modes, so a switch to the summed filter while notes are held finds it ready to
    // run.
    voicesActive = true;
}

PolyFilterEffect::ChainValues PolyFilterEffect::getVoiceValues(int sample) const noexcept
{
    ChainValues v;
    v.frequency = getModulationValue(FrequencyChain, sample, 1.0f);
    v.gain = getModulationValue(GainChain, sample, 1.0f);
    v.q = getModulationValue(ResonanceChain, sample, 1.0f);

    auto bipolar = modChains.getChain(BipolarFrequencyChain);
    const auto& h = bipolar->getModulatorHandler();
    const bool active = ! bipolar->isBypassed()
                        && (! h.activeVoiceStartList.isEmpty() || ! h.activeEnvelopes.isEmpty()
                            || ! h.activeTimeVariants.isEmpty());

    // 0 is neutral here because fillRecord adds this value, whereas the frequency value multiplies
    // and is neutral at 1.
    v.bipolar = active ? getModulationValue(BipolarFrequencyChain, sample, 0.0f) : 0.0f;
    return v;
}

PolyFilterEffect::ChainValues PolyFilterEffect::getBlockValues(int sample) const noexcept
{
    // Rendered as one voice inside a container, the chains computed voice 0 for this range;
    // otherwise only the time-variant (block) values apply to the summed signal.
    if (isRenderingMonophonically())
        return getVoiceValues(sample);

    auto blockValue = [this, sample](int index)
    {
        auto bc = modChains[index];

        // These values are spaced eight samples apart, so sample 64 reads values[8]. A null
        // pointer means the value is constant over the block.
        if (auto values = bc->getMonophonicValues())
            return values[sample / 8];

        return bc->getMonophonicConstant();
    };

    ChainValues v;
    v.frequency = blockValue(FrequencyChain);
    v.gain = blockValue(GainChain);
    v.q = blockValue(ResonanceChain);
    v.bipolar = modChains.getChain(BipolarFrequencyChain)->hasActiveTimeVariantMods() ? blockValue(BipolarFrequencyChain)
                                                                                      : 0.0f;
    return v;
}

float PolyFilterEffect::getGainFactor(float m) const noexcept
{
    if (m == 1.0f)
        return 1.0f;

    // The bank already applies the full gain, so this factor only takes back the part the
    // modulation removes. With a gain of 12 dB, m = 0.5 gives -6 dB here and 6 dB in total; m = 0
    // cancels the gain.
    return decibels::toFactor(gain * (m - 1.0f));
}

float PolyFilterEffect::fillRecord(FilterRenderData& r, const ChainValues& v)
{
    // Every call moves the ramp one step, even when the bipolar value is 0, so calling this again
    // just to read values would speed the ramp up.
    const float i = smoothedIntensity.getNextValue();

    r.freqModValue = v.frequency;
    r.bipolarDelta = i != 0.0f ? (double) (v.bipolar * i) : 0.0;
    r.gainModValue = getGainFactor(v.gain);
    r.qModValue = v.q;

    // The frequency is scaled from 20..20000 Hz to 0..1, offset, multiplied and scaled back. 10010
    // Hz is 0.5; a bipolar delta of 0.25 and a frequency value of 1 give 0.75 * 19980 + 20 = 15005
    // Hz.
    return (float) (((frequency - 20.0) / 19980.0 + r.bipolarDelta) * r.freqModValue * 19980.0 + 20.0);
}

void PolyFilterEffect::publishDisplayValues(const ChainValues& v)
{
    modChains.getChain(FrequencyChain)->setDisplayValue(v.frequency);
    modChains.getChain(BipolarFrequencyChain)->setDisplayValue(v.bipolar);
}

void PolyFilterEffect::applyEffect(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    if (! perVoiceMode)
    {
        // With the summed filter, this call only shows that a voice has rendered, which keeps the
        // tail from running down.
        tailCount = tailBlocks;
        return;
    }

    FilterRenderData r(b);
    r.voiceIndex = voiceIndex;
    r.startSample = startSample;
    r.numSamples = numSamples;

    const auto values = getVoiceValues(startSample);
    const float displayFrequency = fillRecord(r, values);

    // Many voices pass through here, but only the one chosen in getCurrentCoefficients feeds the
    // display.
    if (voiceIndex == polyBank.displayedVoice)
    {
        polyBank.displayFrequency = displayFrequency;
        polyBank.displayGainFactor = (float) r.gainModValue;
    }

    polyBank.renderVoice(r);
}

void PolyFilterEffect::renderNextBlock(juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const bool runs = isRenderingMonophonically() || (! perVoiceMode && voicesActive);

    if (! runs)
    {
        // With the summed filter idle the buffer is left alone, yet the values are still computed
        // so that the display follows the modulation.
        const auto values = getBlockValues(startSample);
        FilterRenderData r(buffer);
        monoBank.displayFrequency = fillRecord(r, values);
        monoBank.displayGainFactor = (float) r.gainModValue;
        publishDisplayValues(values);
        return;
    }

    int position = startSample;
    int remaining = numSamples;

    while (remaining > 0)
    {
        int n;

        // The chunks keep a 64-sample raster across blocks, so parameters change at fixed points.
        if (rasterPosition != 0)
        {
            // Finishes the chunk the previous block left open. A 100-sample block is split into 64
            // and 36 and leaves position 36; the next block then starts with 28 samples and is
            // back on the raster.
            n = juce::jmin(64 - rasterPosition, remaining);
            rasterPosition = (rasterPosition + n) % 64;
        }
        else if (remaining >= 64)
        {
            // A full chunk ends on the raster again, so rasterPosition stays 0.
            n = 64;
        }
        else
        {
            n = remaining;
            rasterPosition = n;
        }

        FilterRenderData r(buffer);
        r.voiceIndex = -1;
        r.startSample = position;
        r.numSamples = n;

        // Read once at the start of the chunk and held for all its samples.
        const auto values = getBlockValues(position);
        monoBank.displayFrequency = fillRecord(r, values);
        monoBank.displayGainFactor = (float) r.gainModValue;
        publishDisplayValues(values);
        monoBank.renderMono(r);

        position += n;
        remaining -= n;
    }

    // A block with a sounding voice sets the counter to 32 and this line takes it to 31, so 31
    // further blocks run. Clearing voicesActive also makes the next note reset the filter.
    if (--tailCount <= 0)
    {
        tailCount = 0;
        voicesActive = false;
    }
}

void PolyFilterEffect::ChainWatcher::chainChanged(EventType event, Processor* processor)
{
    if (owner == nullptr)
        return;

    // Removal and clearing are announced before the modules leave the chain.
    const Processor* leaving = event == ProcessorRemoved ? processor : nullptr;
    const Chain::Handler* clearing = event == ChainCleared ? handler : nullptr;
    owner->updatePerVoiceMode(leaving, clearing);
}

void PolyFilterEffect::updatePerVoiceMode(const Processor* leaving, const Chain::Handler* clearing)
{
    bool shouldBePerVoice = false;

    for (int i = 0; i < numInternalChains && ! shouldBePerVoice; ++i)
    {
        auto c = modChains.getChain(i);

        // A bypassed chain or one about to be emptied cannot call for per-voice filtering.
        if (c == nullptr || c->isBypassed() || c->getHandler() == clearing)
            continue;

        const auto& h = c->getModulatorHandler();

        // The list still contains the module being removed, so it is skipped by address; otherwise
        // removing the last such modulator would leave the effect in per-voice mode.
        for (auto vs : h.activeVoiceStartList)
            shouldBePerVoice |= static_cast<const Processor*>(vs) != leaving;

        for (auto env : h.activeEnvelopes)
            shouldBePerVoice |= static_cast<const Processor*>(env) != leaving;
    }

    if (shouldBePerVoice == perVoiceMode.load())
        return;

    // Must change before the loop below, because setInternalAttribute picks its bank through this
    // flag. Quality and intensity are not passed on, as they are kept outside the banks.
    perVoiceMode = shouldBePerVoice;

    // The bank that just became active takes the current settings.
    for (int index : { (int) Frequency, (int) Q, (int) Gain, (int) Mode })
        setAttribute(index, getAttribute(index), juce::dontSendNotification);
}

ModulatorSynth* PolyFilterEffect::getParentSynth() const
{
    // The search result is cached as a weak reference, so a parent that was not found or has since
    // been deleted is looked up again.
    if (parentSynth.get() == nullptr)
        parentSynth = dynamic_cast<ModulatorSynth*>(findParent(true));

    return dynamic_cast<ModulatorSynth*>(parentSynth.get());
}

juce::IIRCoefficients PolyFilterEffect::getCurrentCoefficients() const
{
    if (auto synth = getParentSynth())
    {
        auto last = synth->getLastStartedVoice();

        if (perVoiceMode && last != nullptr && synth->getNumActiveVoices() > 0)
        {
            auto& bank = const_cast<FilterBank&>(polyBank);
            // Choosing the voice here also tells applyEffect which voice has to publish its
            // display values from now on.
            bank.displayedVoice = last->getVoiceIndex();
            return bank.getCurrentCoefficients();
        }
    }

    // Multiplying the set gain by the modulation factor gives the gain actually heard, since the
    // two are decibel offsets in linear form.
    return FilterBank::getDisplayCoefficients(monoBank.getMode(), monoBank.displayFrequency, monoBank.getQ(),
                                              monoBank.getGain() * monoBank.displayGainFactor,
                                              monoBank.getSampleRate());
}

juce::ValueTree PolyFilterEffect::exportAsValueTree() const
{
    auto v = VoiceEffectProcessor::exportAsValueTree();

    for (int i = 0; i < numAttributes; ++i)
        v.setProperty(attributeNames[i], getAttribute(i), nullptr);

    return v;
}

void PolyFilterEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreFromValueTree(v);

    // A property absent from the tree reads as 0. For Quality that fails the power-of-two check,
    // so the present value remains.
    for (int i = 0; i < numAttributes; ++i)
        setAttribute(i, (float) v.getProperty(attributeNames[i], 0.0f), juce::dontSendNotification);
}
} // namespace mivo
