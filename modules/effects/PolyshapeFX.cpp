/*
 * Sends each voice through one of several shaping curves, with a drive that is smoothed and
 * modulated sample by sample. A voice has its own drive ramp, oversampler and filter, while drive,
 * mode and bias are shared and read once at the start of a block. The block then runs in chunks:
 * drive and bias are applied, the chosen shaper works on the samples, at a higher rate if
 * oversampling is on, and a gain that falls with drive evens out the level. A high-pass pass over
 * the block follows where the curve or the bias can leave an offset. Oversampling takes effect
 * only after prepareToPlay has sized its buffers.
 */
#include "modules/effects/PolyshapeFX.h"

#include "modules/effects/Decibels.h"

#include <cmath>

namespace mivo
{
namespace
{
// Bounds the drive array that applyEffect keeps on the stack: a block of 150 samples is handled as
// 64, 64 and 22.
constexpr int maxChunk = 64;
} // namespace

PolyshapeFX::PolyshapeFX(MainController* mc, const juce::String& id, int voiceCount)
    : VoiceEffectProcessor(mc, id, voiceCount), ProcessorWithStaticExternalData(mc, 2, 0),
      numVoices(juce::jlimit(0, maxVoices, voiceCount))
{
    using CD = ModulatorChain::Collection::ConstructionData;
    modChains.addChainRecord(CD { this, "Drive Modulation", ModulatorChain::Collection::Type::Normal, Modulation::GainMode });
    finaliseModulationChains();
    modChains[DriveModulation]->options.expandToAudioRate = true;

    using F = shape::ShapeFunctions;

    for (int i = 0; i < numVoices; ++i)
    {
        // The second argument is an exponent: two doublings give four times the rate, so a chunk
        // of 64 samples is shaped as 256.
        oversamplers.add(new juce::dsp::Oversampling<float>(
            2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false));
        driveRamps[(size_t) i].setCurrentAndTargetValue(drive - 1.0f);
    }

    // Every mode index gets a linear shaper first, so set() can replace entries by index and a
    // mode without an entry below still finds a shaper instead of null.
    for (int i = 0; i < shape::numModes; ++i)
    {
        shapers.add(new shape::FuncShaper<F::Linear>());
        modeNames.add("unused");
    }

    auto set = [this](int index, const char* name, shape::ShaperBase* s)
    {
        // The list takes ownership of the new shaper, and true makes it delete the placeholder.
        shapers.set(index, s, true);
        modeNames.set(index, name);
    };

    set(shape::Linear, "Linear", new shape::FuncShaper<F::Linear>());
    set(shape::Atan, "Atan", new shape::FuncShaper<F::Atan>());
    set(shape::Sin, "Sin", new shape::FuncShaper<F::Sin>());
    set(shape::TanCos, "TanCos", new shape::FuncShaper<F::TanCos>());
    set(shape::Asinh, "Asinh", new shape::FuncShaper<F::Asinh>());
    set(shape::Chebichev1, "Chebichev1", new shape::FuncShaper<F::Chebichev1>());
    set(shape::Chebichev2, "Chebichev2", new shape::FuncShaper<F::Chebichev2>());
    set(shape::Chebichev3, "Chebichev3", new shape::FuncShaper<F::Chebichev3>());
    set(shape::Curve, "Curve", new PolytableShaper(getTable(0)));
    set(shape::AsymetricalCurve, "Asymetrical Curve", new PolytableAsymetricalShaper(getTable(1)));

    for (auto name : { "Drive", "Mode", "Oversampling", "Bias" })
        parameterNames.add(name);
}

PolyshapeFX::~PolyshapeFX()
{
    // The timer callback writes to this object, so it stops before the members are torn down.
    displayTimer.stopTimer();
    shapers.clear();
    oversamplers.clear();
}

float PolyshapeFX::getAttribute(int index) const
{
    switch (index)
    {
        case Drive: return decibels::fromFactor(drive);
        case Mode: return (float) mode;
        case Oversampling: return oversampling ? 1.0f : 0.0f;
        case Bias: return bias;
        default: return 0.0f;
    }
}

void PolyshapeFX::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        // Drive arrives in decibels but is kept as a linear factor, which the audio code
        // multiplies by; getAttribute converts it back.
        case Drive: drive = decibels::toFactor(value); break;
        case Mode:
            // An index without a shaper is refused: the voices index the list with it.
            if (value >= 0.0f && value < (float) shape::numModes)
                mode = (int) value;
            break;
        case Oversampling: oversampling = value > 0.5f; break;
        case Bias: bias = value; break;
        default: break;
    }
}

void PolyshapeFX::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    if (sampleRate <= 0.0)
        return;

    for (auto& r : driveRamps)
    {
        // One step per sample: 2205 steps at 44100 Hz. The next line ends a glide in progress at
        // its target, since its steps were counted for the old rate.
        r.reset((int) std::floor(sampleRate * 0.05));
        r.setCurrentAndTargetValue(r.getTargetValue());
    }

    if (samplesPerBlock > 0)
    {
        for (auto* o : oversamplers)
        {
            o->initProcessing((size_t) samplesPerBlock);
            o->reset();
        }

        // applyEffect compares each chunk with this size, so a chunk larger than the oversamplers
        // were set up for is shaped at the normal rate.
        oversamplerBlockSize = samplesPerBlock;
    }

    for (int i = 0; i < numVoices; ++i)
    {
        auto& f = dcFilters[(size_t) i];
        f.setFrequency(20.0);
        f.setSampleRate(sampleRate);
        f.setType(1); // high-pass
        f.resetForChannels(2);
    }
}

void PolyshapeFX::startVoice(int voiceIndex, const MivoEvent& noteOn)
{
    VoiceEffectProcessor::startVoice(voiceIndex, noteOn);

    // A new voice starts right at the current drive instead of gliding from whatever the previous
    // note left in this slot.
    if (juce::isPositiveAndBelow(voiceIndex, maxVoices))
        driveRamps[(size_t) voiceIndex].setCurrentAndTargetValue(drive - 1.0f);
}

void PolyshapeFX::applyEffect(int voiceIndex, juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    if (! juce::isPositiveAndBelow(voiceIndex, maxVoices) || b.getNumChannels() < 2 || numSamples <= 0)
        return;

    auto& ramp = driveRamps[(size_t) voiceIndex];
    const float driveTarget = drive - 1.0f;

    // A changed drive is picked up here, at a block boundary, and then spreads over the ramp's
    // steps.
    if (ramp.getTargetValue() != driveTarget)
        ramp.setTargetValue(driveTarget);

    // One copy for the whole block keeps the shaper, the order of bias and drive, and the filter
    // decision in agreement if the mode changes meanwhile.
    const int currentMode = mode;
    const float currentBias = bias;
    auto* shaper = shapers[currentMode];
    // A non-null pointer gives one value per sample, counted from startSample; null means a single
    // value holds for the block.
    const float* modValues = getModulationValues(DriveModulation, startSample);
    const float modConstant = modValues == nullptr ? getModulationValue(DriveModulation, startSample) : 1.0f;
    // For these two modes the bias shifts the input by a fixed amount, whatever the drive. With a
    // sample of 0.5, drive 4 and bias 0.1 they get 2.1, the other modes 2.4.
    const bool biasAfterDrive = currentMode == shape::Sin || currentMode == shape::TanCos;

    for (int offset = 0; offset < numSamples; offset += maxChunk)
    {
        const int n = std::min(maxChunk, numSamples - offset);
        const int start = startSample + offset;
        float* l = b.getWritePointer(0, start);
        float* r = b.getWritePointer(1, start);
        float d[maxChunk];

        for (int i = 0; i < n; ++i)
        {
            const float m = modValues != nullptr ? modValues[offset + i] : modConstant;
            // The ramp carries the drive minus one, so modulation scales only the part above
            // unity. Drive 4 gives a ramp value of 3: m = 0.5 yields 2.5, and m = 0 yields 1, not
            // silence. The ramp advances once per sample, and both channels share the result.
            d[i] = 1.0f + m * ramp.getNextValue();
        }

        if (biasAfterDrive)
        {
            for (int i = 0; i < n; ++i)
            {
                l[i] = l[i] * d[i] + currentBias;
                r[i] = r[i] * d[i] + currentBias;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                l[i] = (l[i] + currentBias) * d[i];
                r[i] = (r[i] + currentBias) * d[i];
            }
        }

        // The list returns null for a voice beyond those it was built for, which then takes the
        // plain path below.
        auto* os = oversamplers[voiceIndex];

        if (oversampling && os != nullptr && n <= oversamplerBlockSize)
        {
            float* channels[2] = { l, r };
            juce::dsp::AudioBlock<float> block(channels, 2, (size_t) n);
            auto up = os->processSamplesUp(block);
            shaper->processBlock(up.getChannelPointer(0), up.getChannelPointer(1), (int) up.getNumSamples());
            os->processSamplesDown(block);
        }
        else
            shaper->processBlock(l, r, n);

        for (int i = 0; i < n; ++i)
        {
            // Uses the same per-sample drive as the input stage, so the level follows modulation
            // without steps: a drive of 1 gives about 0.97, a drive of 10 about 0.76.
            const float compensation = 1.0f / (d[i] * 0.03162f + 1.0f);
            l[i] *= compensation;
            r[i] *= compensation;
        }
    }

    // A bias or a curve that treats the two half-waves differently can leave a constant offset.
    // The filter runs once over the full range, after the last chunk.
    if (currentBias != 0.0f || currentMode == shape::AsymetricalCurve)
    {
        auto& f = dcFilters[(size_t) std::min(voiceIndex, numVoices)];
        FilterRenderData data(b);
        data.voiceIndex = voiceIndex;
        data.startSample = startSample;
        data.numSamples = numSamples;
        f.render(data);
    }
}

// Draws the current curve by running a straight line through the active shaper. The caller
// receives a pointer into this object, whose contents the next call overwrites.
void PolyshapeFX::getWaveformTableValues(int, float const** values, int& numValues, float& normaliser)
{
    const float chainValue = modChains.getChain(DriveModulation) != nullptr
                                 ? modChains.getChain(DriveModulation)->getDisplayValue()
                                 : 1.0f;
    const float a = (drive - 1.0f) * chainValue + 1.0f;
    displayDrive = a;

    // The line covers -1 up to just below 1 before the drive: index 0 gives -1, index 256 gives 0.
    for (int i = 0; i < displaySize; ++i)
        displayCurve[i] = ((float) i / (float) displaySize * 2.0f - 1.0f) * a;

    // The shaper works in place on two channels; the second buffer only fills the other slot and
    // is not handed out.
    if (auto* s = shapers[mode])
        s->processBlock(displayCurve, displayCurve2, displaySize);

    *values = displayCurve;
    numValues = displaySize;

    // These curves grow with the drive, so dividing by their value at full input brings the drawn
    // peak back to 1.
    if (mode == shape::Atan)
        normaliser = 1.0f / std::atan(a);
    else if (mode == shape::Asinh)
        normaliser = 1.0f / std::asinh(a);
    else
        normaliser = 1.0f;
}

juce::ValueTree PolyshapeFX::exportAsValueTree() const
{
    auto v = VoiceEffectProcessor::exportAsValueTree();
    // getTable is not callable on a const object; the tables are only read here.
    auto* self = const_cast<PolyshapeFX*>(this);
    v.setProperty("Curve", self->getTable(0)->exportData(), nullptr);
    v.setProperty("AsymetricalCurve", self->getTable(1)->exportData(), nullptr);

    for (int i = Drive; i <= Oversampling; ++i)
        v.setProperty(getIdentifierForParameterIndex(i), (double) getAttribute(i), nullptr);

    return v;
}

void PolyshapeFX::restoreFromValueTree(const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreFromValueTree(v);
    getTable(0)->restoreData(v.getProperty("Curve", "").toString());
    getTable(1)->restoreData(v.getProperty("AsymetricalCurve", "").toString());

    for (int i = Drive; i <= Oversampling; ++i)
        setAttribute(i, (float) (double) v.getProperty(getIdentifierForParameterIndex(i), 0.0), juce::dontSendNotification);
}
} // namespace mivo
