#pragma once

#include "toolkit/mixins/EngineMixins.h"
#include "ui/widgets/RingBufferComponentBase.h"
#include "ui/widgets/ComponentWithDefinedSize.h"

#include <functional>

namespace mivo
{
/** The default display of a ring buffer: a bar graph of the largest magnitude per pixel column
    of the buffer's read copy. */
class ModPlotter : public RingBufferComponentBase,
                   public ComponentWithDefinedSize
{
public:
    /** The modulation display's buffer: one channel of 4096 to 131072 samples, a power of two
        (65536 to begin with); a transform may rewrite every copy that is read. */
    class ModPlotterPropertyObject : public SimpleRingBuffer::PropertyObject
    {
    public:
        static constexpr int typeId = 1000;

        explicit ModPlotterPropertyObject(SimpleRingBuffer::WriterBase* w = nullptr);

        int getTypeId() const override { return typeId; }
        RingBufferComponentBase* createComponent() override;
        bool isModulationDisplay() const override { return true; }
        bool validateInt(const juce::Identifier& id, int& value) const override;
        void postProcessReadBuffer(juce::AudioSampleBuffer& b) override;

        /** Called with the first channel's data and its sample count; none by default. */
        std::function<void(float*, int)> transformFunction;
    };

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
