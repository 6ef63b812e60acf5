#pragma once

#include "toolkit/complex_data/ComplexDataUIBase.h"

namespace mivo
{
/** The values of a slider pack: the toolkit's minimal part (values under the data lock, events, text form). */
class SliderPackData : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SliderPackData>;

    static constexpr int defaultNumSliders = 16;
    static constexpr size_t maxTextBytes = 4 * 65536;

    class Listener : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        ~Listener() override = default;
    };

    SliderPackData();
    ~SliderPackData() override { masterReference.clear(); }

    /** Little-endian floats in JUCE's base-64 form. An empty text changes nothing;
        returns whether the pack has sliders afterwards. */
    bool restoreFromText(const juce::String& text) override;
    juce::String exportAsText() const override;

    int getNumSliders() const;
    void setNumSliders(int numSliders);

    float getValue(int index) const;

    /** The value array for flat views (node data bindings); valid until the next resize, which
        happens under the write side of the data lock. */
    float* getRawValues() noexcept { return values.getRawDataPointer(); }
    void setValue(int index, float value, juce::NotificationType n = juce::sendNotificationAsync);

    /** The slider the displays mark (a playing step), -1 for none. */
    int displayedIndex = -1;

    /** The range and step the editors offer; the stored values are not touched. */
    void setRange(double minValue, double maxValue, double stepSize) noexcept;
    juce::Range<double> getRange() const noexcept { return { minimum, maximum }; }
    double getStepSize() const noexcept { return stepSize; }

    /** With a length above 0, values up to that length survive a shrink and come back when the
        pack grows again, and the pack never grows past it; 0 or less switches this off. The
        length is never below the current number of sliders. */
    void setUsePreallocatedLength(int length);
    int getPreallocatedLength() const noexcept { return preallocatedLength; }

private:
    juce::Array<float> values;
    juce::Array<float> retained;
    int preallocatedLength = 0;
    double minimum = 0.0, maximum = 1.0, stepSize = 0.01;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SliderPackData)
};
} // namespace mivo
