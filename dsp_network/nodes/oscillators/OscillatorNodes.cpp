/*
 * Draws one period of the oscillator's waveform as a path and creates the component that shows it.
 * Samples come from the provider if there is one, otherwise from the ring buffer under its read
 * lock; with neither, they stay zero.
 */
#include "dsp_network/nodes/oscillators/OscillatorNodes.h"

namespace mivo
{
juce::Path OscillatorDisplayProvider::OscillatorDisplayObject::createPath(juce::Range<int>, juce::Range<float>,
                                                                         juce::Rectangle<float> targetBounds, double startValue) const
{
    float samples[DisplayLength] = {};

    // The provider's period is what a read would put into the buffer; asking it directly also
    // draws the waveform before the first display update arrives.
    if (auto* p = getProvider())
        p->renderDisplayPeriod(samples, DisplayLength);
    else if (auto* b = getRingBuffer())
    {
        const juce::ScopedLock sl(b->getReadBufferLock());
        const auto& rb = b->getReadBuffer();

        if (rb.getNumChannels() > 0)
            juce::FloatVectorOperations::copy(samples, rb.getReadPointer(0), juce::jmin(rb.getNumSamples(), DisplayLength));
    }

    juce::Path path;
    path.preallocateSpace(3 * (DisplayLength + 3));
    path.startNewSubPath(0.0f, (float) startValue);

    // Screen y grows downwards, so samples are negated: a sample of 1 lands at y = -1, above the
    // zero line.
    for (int i = 0; i < DisplayLength; ++i)
        path.lineTo((float) i, -samples[i]);

    path.lineTo((float) (DisplayLength - 1), 0.0f);

    const auto bounds = path.getBounds();

    // A flat path, such as silence with a start value of 0, has no height to scale by and is
    // returned unscaled.
    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        path.applyTransform(path.getTransformToScaleToFit(targetBounds, false));

    return path;
}

RingBufferComponentBase* OscillatorDisplayProvider::OscillatorDisplayObject::createComponent()
{
    return scriptnode::data::RingBufferDisplays::create(PropertyObjectId);
}
} // namespace mivo
