/*
 * Runs the audio block through a chain of biquad bands and exposes the chain as flat attributes,
 * five per band. getBandForAttribute() splits such an index for both reading and writing, and the
 * saved state uses the same numbering. Adding, removing and restoring bands change the list under
 * the audio lock and notify listeners after releasing it. An optional ring buffer takes the
 * filtered signal for a spectrum display.
 */
#include "modules/effects/CurveEq.h"

#include "controller/EngineLocks.h"

#include <cmath>

namespace mivo
{
namespace
{
/** Marks the buffer as the equaliser's spectrum; what it draws is the display's business. */
struct EqSpectrumProperties : public SimpleRingBuffer::PropertyObject
{
    int getTypeId() const override { return CurveEq::fftPropertyId; }
};

// The lock lasts as long as the returned pointer, so callers must keep it in a local. Without a
// controller the pointer is null and nothing is locked.
std::unique_ptr<ScopedEngineLock> lockAudio(MainController* mc)
{
    return mc != nullptr ? std::make_unique<ScopedEngineLock>(*mc, LockHelpers::AudioLock) : nullptr;
}
} // namespace

CurveEq::EqBand::EqBand()
{
    filter.resetForChannels(2);
    filter.reset();
    filter.setSmoothing(0.28);
}

CurveEq::CurveEq(MainController* mc, const juce::String& id)
    : MasterEffectProcessor(mc, id), ProcessorWithStaticExternalData(mc, 0, 0)
{
    getMatrix().setNumAllowedConnections(-1);
    finaliseModulationChains();

    fftBuffer = getDisplayBuffer(0);

    if (fftBuffer != nullptr)
    {
        auto p = fftBuffer->getPropertyObject();

        // A buffer that already carries the equaliser's property object keeps it; another type or
        // none is replaced.
        if (p == nullptr || p->getTypeId() != fftPropertyId)
            fftBuffer->setPropertyObject(new EqSpectrumProperties());

        // The buffer stays off until enableSpectrumAnalyser() turns it on, which spares
        // applyEffect() the copy.
        fftBuffer->setActive(false);
    }

    // The names cover one band, in the order of BandParameter, and end with the stride itself.
    const std::pair<const char*, const char*> names[] = {
        { "Gain", "The gain in decibels if supported from the filter type." },
        { "Freq", "The frequency in Hz." },
        { "Q", "The bandwidth of the filter if supported." },
        { "Enabled", "the state of the filter band." },
        { "Type", "the filter type of the filter band." },
        { "BandOffset", "the offset that can be used to get the desired formula." },
    };

    for (auto& n : names)
    {
        parameterNames.add(n.first);
        parameterDescriptions.add(n.second);
    }
}

CurveEq::~CurveEq()
{
    // Weak references turn null first, so a holder can't reach the equaliser while its bands are
    // being deleted.
    masterReference.clear();
    bands.clear();
    fftBuffer = nullptr;
}

// The caller takes ownership and has to hand the band to the list. A band made before the first
// prepareToPlay() gets its sample rate there instead.
CurveEq::EqBand* CurveEq::createBand() const
{
    auto b = new EqBand();

    if (currentSampleRate > 0.0)
        b->filter.setSampleRate(currentSampleRate);

    return b;
}

CurveEq::EqBand* CurveEq::getBandForAttribute(int index, int& parameter) const noexcept
{
    if (index < 0)
        return nullptr;

    // With a stride of 5, index 7 is parameter 2 (Q) of band 1. Past the last band, OwnedArray
    // gives null, which callers must check.
    parameter = index % BandOffset;
    return bands[index / BandOffset];
}

float CurveEq::getAttribute(int index) const
{
    int p = 0;
    auto b = getBandForAttribute(index, p);

    if (b == nullptr)
        return 0.0f;

    switch (p)
    {
    case Gain:
    {
        // The filter stores a linear factor while the attribute is in decibels: 0.1 reads as -20.
        // A factor of 0 has no logarithm, so it reads as the floor of -100.
        const double g = b->filter.getTargetGain();
        return g > 0.0 ? (float) juce::jmax(-100.0, 20.0 * std::log10(g)) : -100.0f;
    }
    case Freq:    return (float) b->filter.getTargetFrequency();
    case Q:       return (float) b->filter.getTargetQ();
    case Enabled: return b->enabled ? 1.0f : 0.0f;
    case Type:    return (float) b->filter.getMode();
    default:      return 0.0f;
    }
}

void CurveEq::setInternalAttribute(int index, float value)
{
    int p = 0;
    auto b = getBandForAttribute(index, p);

    if (b == nullptr)
        return;

    switch (p)
    {
    // The inverse of the conversion in getAttribute(): -20 becomes 0.1, and -100 or less becomes
    // exactly 0, so a silent band survives saving and restoring.
    case Gain:    b->filter.setGain(value > -100.0f ? std::pow(10.0, value / 20.0) : 0.0); break;
    case Freq:    b->filter.setFrequency(value); break;
    case Q:       b->filter.setQ(value); break;
    case Enabled: b->enabled = value >= 0.5f; break;
    case Type:    b->filter.setType((int) value); break;
    default:      break;
    }
}

void CurveEq::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    auto lock = lockAudio(getMainController());
    MasterEffectProcessor::prepareToPlay(sampleRate, samplesPerBlock);

    // Filters are updated just when the rate really changes; createBand() passes the remembered
    // rate to later bands.
    if (sampleRate > 0.0 && sampleRate != currentSampleRate)
    {
        currentSampleRate = sampleRate;

        for (auto b : bands)
            b->filter.setSampleRate(sampleRate);
    }
}

void CurveEq::applyEffect(juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    const int end = startSample + numSamples;

    // Bands run in series on pieces of at most 64 samples: a block of 150 is rendered as 64, 64
    // and 22. Each band works in place on the output of the one before it.
    for (int offset = startSample; offset < end; offset += 64)
    {
        FilterRenderData r(buffer);
        r.voiceIndex = -1;
        r.startSample = offset;
        r.numSamples = juce::jmin(64, end - offset);

        for (auto b : bands)
            if (b->enabled)
                b->filter.render(r);
    }

    // Written after the bands, so the display shows the equalised signal.
    if (fftBuffer != nullptr && fftBuffer->isActive())
        fftBuffer->write(buffer, startSample, numSamples);
}

void CurveEq::addFilterBand(double frequency, double linearGain)
{
    int index = -1;

    {
        auto lock = lockAudio(getMainController());

        if (bands.size() >= maxNumBands)
            return;

        auto b = createBand();
        b->filter.setType(StaticBiquadSubType::Peak);
        // The gain is a linear factor here, unlike the Gain attribute, which is in decibels.
        b->filter.setGain(linearGain);
        b->filter.setFrequency(frequency);
        bands.add(b);
        index = bands.size() - 1;
    }

    // Sent with the audio lock released: a listener may take the script lock, which comes first.
    eqBroadcaster.sendMessage(juce::sendNotificationSync, "BandAdded", index);
    sendChangeMessage();
}

void CurveEq::removeFilterBand(int index)
{
    {
        auto lock = lockAudio(getMainController());

        // An index of -1 stands for the last band, and is resolved under the lock so that the size
        // can't change in between.
        if (index == -1)
            index = bands.size() - 1;

        if (juce::isPositiveAndBelow(index, bands.size()))
            bands.remove(index);
    }

    eqBroadcaster.sendMessage(juce::sendNotificationSync, "BandRemoved", index);
    sendChangeMessage();
}

void CurveEq::enableSpectrumAnalyser(bool shouldBeEnabled)
{
    if (fftBuffer != nullptr)
        fftBuffer->setActive(shouldBeEnabled);

    eqBroadcaster.sendMessage(juce::sendNotificationSync, "FFTEnabled", shouldBeEnabled);
}

juce::ValueTree CurveEq::exportAsValueTree() const
{
    auto v = MasterEffectProcessor::exportAsValueTree();
    v.setProperty("NumFilters", bands.size(), nullptr);

    // Two bands give the keys Band0 to Band9, with gain in decibels as getAttribute() returns it.
    for (int i = 0; i < bands.size() * BandOffset; ++i)
        v.setProperty("Band" + juce::String(i), getAttribute(i), nullptr);

    v.setProperty("FFTEnabled", fftBuffer != nullptr && fftBuffer->isActive(), nullptr);
    return v;
}

void CurveEq::restoreFromValueTree(const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreFromValueTree(v);

    {
        auto lock = lockAudio(getMainController());
        bands.clear();

        // The count comes from outside: a huge one must not allocate without bound.
        const int numFilters = juce::jlimit(0, maxNumBands, (int) v.getProperty("NumFilters", 0));

        // The bands must exist before their attributes are set, because an index without a band is
        // ignored.
        for (int i = 0; i < numFilters; ++i)
            bands.add(createBand());

        for (int i = 0; i < numFilters * BandOffset; ++i)
            setAttribute(i, (float) v.getProperty("Band" + juce::String(i), 0.0f), juce::dontSendNotification);
    }

    enableSpectrumAnalyser((bool) v.getProperty("FFTEnabled", false));
    sendSynchronousChangeMessage();
}
} // namespace mivo
