#include "dsp_network/editor/analysers/OscillatorDisplay.h"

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

    for (int i = 0; i < DisplayLength; ++i)
        path.lineTo((float) i, -samples[i]);

    path.lineTo((float) (DisplayLength - 1), 0.0f);

    const auto bounds = path.getBounds();

    if (bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
        path.applyTransform(path.getTransformToScaleToFit(targetBounds, false));

    return path;
}

RingBufferComponentBase* OscillatorDisplayProvider::OscillatorDisplayObject::createComponent()
{
    return new osc_display();
}

OscillatorDisplayProvider::osc_display::osc_display()
{
    setSize(300, 60);
}

juce::Rectangle<float> OscillatorDisplayProvider::osc_display::getWaveformArea() const
{
    return getLocalBounds().toFloat().reduced(10.0f, 3.0f).withSizeKeepingCentre(180.0f, (float) juce::jmax(0, getHeight() - 6));
}

void OscillatorDisplayProvider::osc_display::refresh()
{
    if (auto* b = getRingBuffer())
        if (auto props = b->getPropertyObject())
            waveform = props->createPath({ 0, DisplayLength }, { -1.0f, 1.0f }, getWaveformArea(), 0.0);

    repaint();
}

void OscillatorDisplayProvider::osc_display::paint(juce::Graphics& g)
{
    auto& methods = getDrawingMethods();
    const auto area = getWaveformArea();

    methods.drawAnalyserBackground(g, *this, area.expanded(3.0f));

    juce::Path grid;
    grid.addRectangle(area);
    methods.drawAnalyserGrid(g, *this, grid);

    if (! waveform.getBounds().isEmpty())
        methods.drawAnalyserPath(g, *this, waveform);
}
} // namespace mivo
