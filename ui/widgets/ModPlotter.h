#pragma once

#include "toolkit/complex_data/ModulationPlotProperties.h"
#include "toolkit/mixins/EngineMixins.h"
#include "ui/widgets/RingBufferComponentBase.h"
#include "ui/widgets/ComponentWithDefinedSize.h"

namespace mivo
{
/** The default display of a ring buffer: a bar graph of the largest magnitude per pixel column
    of the buffer's read copy. */
class ModPlotter : public RingBufferComponentBase,
                   public ComponentWithDefinedSize
{
public:
    /** The buffer kind the plotter shows (kept by the engine, which makes it headless too). */
    using ModPlotterPropertyObject = ModulationPlotProperties;

    ModPlotter();

    void refresh() override;
    void paint(juce::Graphics& g) override;
    juce::Rectangle<int> getFixedBounds() const override { return { 0, 0, 256, 80 }; }

    /** Its component colours 0, 1 and 2 stand for the ring-buffer ids 12, 13 and 14. */
    juce::Colour getDefaultColour(int colourId) const override;

    /** Samples per column of that width: the buffer's count over the columns that fit into the
        width minus 4, at least 1; 1 without a buffer. */
    int getSamplesPerPixel(float rectangleWidth) const;

    const juce::Path& getPath() const noexcept { return path; }
    const juce::Array<juce::Rectangle<float>>& getRectangles() const noexcept { return rectangles; }

private:
    juce::Path path;
    juce::Array<juce::Rectangle<float>> rectangles;
};
} // namespace mivo
