#pragma once

#include "toolkit/complex_data/SimpleRingBuffer.h"

#include <functional>

namespace mivo
{
/** The modulation display's buffer: one channel of 4096 to 131072 samples, a power of two
    (65536 to begin with); a transform may rewrite every copy that is read. Shown by the
    modulation plotter, the base kind's display. */
class ModulationPlotProperties : public SimpleRingBuffer::PropertyObject
{
public:
    static constexpr int typeId = 1000;

    explicit ModulationPlotProperties(SimpleRingBuffer::WriterBase* w = nullptr);

    int getTypeId() const override { return typeId; }
    bool isModulationDisplay() const override { return true; }
    bool validateInt(const juce::Identifier& id, int& value) const override;
    void postProcessReadBuffer(juce::AudioSampleBuffer& b) override;

    /** Called with the first channel's data and its sample count; none by default. */
    std::function<void(float*, int)> transformFunction;
};
} // namespace mivo
