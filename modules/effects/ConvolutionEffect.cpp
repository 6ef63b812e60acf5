/*
 * Runs a convolution over the first two channels of a master effect, using the audio file buffer
 * it listens to as the source of the impulse response. Attribute writes are kept where needed and
 * passed on to the convolution base; those that alter the response also request an update. A
 * change of the buffer's content requests one as well. Preparation has to come before processing,
 * because the base gets its sample rate and block size there.
 */
#include "modules/effects/ConvolutionEffect.h"

#include "modules/effects/AttributeState.h"
#include "modules/effects/Decibels.h"

namespace mivo
{
ConvolutionEffect::ConvolutionEffect(MainController* mc, const juce::String& id)
    : MasterEffectProcessor(mc, id),
      AudioSampleProcessor(mc)
{
    // Remembers which buffer was registered with, so the destructor deregisters from that same
    // one, whatever getBuffer() returns by then.
    listenedBuffer = &getBuffer();
    getBuffer().addEventListener(this);
    finaliseModulationChains();

    // The order matches the Attributes enum, because states are stored and restored through the
    // identifier at each index.
    for (auto name : { "DryGain", "WetGain", "Latency", "ImpulseLength", "ProcessInput", "UseBackgroundThread", "Predelay", "HiCut",
                       "Damping", "FFTType" })
        parameterNames.add(name);

    // Starts fully wet. These calls set the gains of the base directly and leave dryGainFactor and
    // wetGainFactor alone, so getAttribute() reports the members' own initial values until the
    // first write.
    setDryGain(0.0f);
    setWetGain(1.0f);
}

ConvolutionEffect::~ConvolutionEffect()
{
    if (listenedBuffer != nullptr)
        listenedBuffer->removeEventListener(this);
}

float ConvolutionEffect::getAttribute(int index) const
{
    switch (index)
    {
        // Gains are kept as linear factors and turned back into decibels on reading: a factor of
        // 0.5 reads as about -6 dB. A written value can therefore come back slightly rounded.
        case DryGain: return decibels::fromFactor(dryGainFactor);
        case WetGain: return decibels::fromFactor(wetGainFactor);
        case Latency: return (float) latency;
        case ProcessInput: return processInput ? 1.0f : 0.0f;
        case UseBackgroundThread: return isUsingBackgroundThread() ? 1.0f : 0.0f;
        case Predelay: return predelayMs;
        case HiCut: return (float) getHighCut();
        case Damping: return decibels::fromFactor(dampingFactor);
        case FFTType: return (float) fftType;
        // ImpulseLength has no case above, so it reads as 1 and is saved as 1.
        default: return 1.0f;
    }
}

float ConvolutionEffect::getDefaultValue(int index) const
{
    switch (index)
    {
        case DryGain: return -100.0f;
        case WetGain: return 0.0f;
        case Latency: return 0.0f;
        case ImpulseLength: return 1.0f;
        case ProcessInput: return 1.0f;
        case UseBackgroundThread: return 0.0f;
        case Predelay: return 0.0f;
        case HiCut: return 20000.0f;
        case Damping: return 0.0f;
        case FFTType: return 0.0f;
        default: return 1.0f;
    }
}

void ConvolutionEffect::setInternalAttribute(int index, float value)
{
    switch (index)
    {
        case DryGain:
            dryGainFactor = decibels::toFactor(value);
            setDryGain(dryGainFactor);
            break;
        case WetGain:
            wetGainFactor = decibels::toFactor(value);
            setWetGain(wetGainFactor);
            break;
        case Latency:
            // Converting NaN or infinity to int is undefined, so these become 0; a fraction is cut
            // off, 512.9 giving 512.
            latency = std::isfinite(value) ? (int) value : 0;
            requestImpulseResponseUpdate(UpdateType::Recalculation);
            break;
        case ImpulseLength:
            requestImpulseResponseUpdate(UpdateType::Recalculation);
            break;
        case ProcessInput:
            // Exactly 0.5 switches this on, whereas UseBackgroundThread needs more than 0.5.
            processInput = value >= 0.5f;
            setProcessInput(processInput);
            break;
        case UseBackgroundThread:
            setUseBackgroundThread(value > 0.5f);
            break;
        case Predelay:
            predelayMs = value;
            setPredelay(value);
            break;
        case HiCut:
            // A value that is not finite falls back to the default of 20000. The cutoff is set
            // before the request so that the recalculation finds the new one; Damping keeps the
            // same order.
            setHighCut(std::isfinite(value) ? (double) value : 20000.0);
            requestImpulseResponseUpdate(UpdateType::Recalculation);
            break;
        case Damping:
            dampingFactor = decibels::toFactor(value);
            setDampingGain(dampingFactor);
            requestImpulseResponseUpdate(UpdateType::Recalculation);
            break;
        case FFTType:
            // 5 names no FFT kind: the value an effect starts with, kept when written again.
            if ((int) value != 5 && std::isfinite(value))
            {
                fftType = (int) value;
                requestImpulseResponseUpdate(UpdateType::Synchronous);
            }
            break;
        default: break;
    }
}

void ConvolutionEffect::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);
    prepareBase(sampleRate, samplesPerBlock);
}

void ConvolutionEffect::applyEffect(juce::AudioSampleBuffer& b, int startSample, int numSamples)
{
    // Channels beyond the second pass through unchanged: of six channels, the first two are
    // processed.
    const int numChannels = juce::jmin(2, b.getNumChannels());

    if (numChannels < 1 || numSamples <= 0)
        return;

    // With one channel the second pointer is null, and numChannels tells the base not to use it.
    float* channels[2] = { b.getWritePointer(0, startSample), numChannels > 1 ? b.getWritePointer(1, startSample) : nullptr };
    processBase(channels, numChannels, numSamples);
}

void ConvolutionEffect::onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var)
{
    // Other kinds of event leave the impulse response as it is.
    if (type == ComplexDataUIUpdaterBase::EventType::ContentRedirect || type == ComplexDataUIUpdaterBase::EventType::ContentChange)
        requestImpulseResponseUpdate(UpdateType::Synchronous);
}

juce::ValueTree ConvolutionEffect::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();
    storeAttributes(*this, v, numAttributes);
    // Adds the sample data to the same tree that already holds the attributes.
    saveToValueTree(v);
    return v;
}

void ConvolutionEffect::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    // Older states may lack the later keys: those come back at their defaults, the rest at 0.
    restoreAttributes(*this, v, 0, numAttributes, [this](int i)
    {
        // The fallback of 0 is in the unit of the attribute: a missing "DryGain" comes back at 0
        // dB, which is full level, not at its default of -100 dB.
        return (i == Predelay || i == HiCut || i == FFTType) ? (double) getDefaultValue(i) : 0.0;
    });

    // The sample comes last, when the attributes that shape its response are already in place.
    AudioSampleProcessor::restoreFromValueTree(v);
}
} // namespace mivo
