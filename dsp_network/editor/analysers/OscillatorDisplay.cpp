/*
 * Registers a factory for the oscillator display while static objects are initialised, then builds
 * and draws its waveform. refresh() turns the ring buffer's property object into a path in
 * component coordinates and stores it; paint() draws the stored path over background and grid.
 */
#include "dsp_network/editor/analysers/OscillatorDisplay.h"

namespace mivo
{
namespace
{
// The oscillators' display: the node library asks for it by the kind's id.
const bool oscillatorDisplayRegistered = []
{
    scriptnode::data::RingBufferDisplays::registerDisplay(OscillatorDisplayProvider::PropertyObjectId,
                                                          []() -> RingBufferComponentBase* { return new OscillatorDisplayProvider::osc_display(); });
    return true;
}();
} // namespace

OscillatorDisplayProvider::osc_display::osc_display()
{
    setSize(300, 60);
}

juce::Rectangle<float> OscillatorDisplayProvider::osc_display::getWaveformArea() const
{
    // At 300 by 60 this gives x 60 to 240 and y 3 to 57; the height stops at zero for a component
    // under 6 pixels high.
    return getLocalBounds().toFloat().reduced(10.0f, 3.0f).withSizeKeepingCentre(180.0f, (float) juce::jmax(0, getHeight() - 6));
}

void OscillatorDisplayProvider::osc_display::refresh()
{
    // Without a buffer or property object the previous path stays and is painted again.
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
