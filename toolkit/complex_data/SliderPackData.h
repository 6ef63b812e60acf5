#pragma once

#include "toolkit/complex_data/ComplexDataUIBase.h"

namespace juce
{
class VariantBuffer;
}

namespace mivo
{
/** The values of a slider pack: values under the data lock, events, undoable edits and a text form.
    The values live in a script buffer, which a script that hands its own buffer in shares. */
class SliderPackData : public ComplexDataUIBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SliderPackData>;

    static constexpr int defaultNumSliders = 16;
    static constexpr size_t maxTextBytes = 4 * 65536;

    /** Dispatches the data events: display index, value change (index or -1), content replaced. */
    class Listener : public ComplexDataUIUpdaterBase::EventListener
    {
    public:
        ~Listener() override = default;

        void onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

        virtual void sliderPackChanged(SliderPackData*, int /*index*/) {}
        virtual void sliderAmountChanged(SliderPackData*) {}
        virtual void displayedIndexChanged(SliderPackData*, int /*index*/) {}

        juce::WeakReference<SliderPackData> connectedPack;
    };

    /** One value change; writes through the pack without the undo manager and fails once the pack is gone. */
    class SliderPackAction : public juce::UndoableAction
    {
    public:
        SliderPackAction(SliderPackData* pack, int index, float oldValue, float newValue, juce::NotificationType n);

        bool perform() override;
        bool undo() override;

    private:
        juce::WeakReference<SliderPackData> pack;
        const int index;
        const float oldValue, newValue;
        const juce::NotificationType notification;
    };

    SliderPackData();
    ~SliderPackData() override;

    /** Little-endian floats in JUCE's base-64 form. An empty text changes nothing;
        returns whether the pack has sliders afterwards. */
    bool restoreFromText(const juce::String& text) override;
    juce::String exportAsText() const override;

    static juce::String dataVarToBase64(const juce::var& array);
    static juce::var base64ToDataVar(const juce::String& text);

    int getNumSliders() const;

    /** Counts of 0 or less and the current count change nothing; new sliders take the default value. */
    void setNumSliders(int numSliders);

    /** The stored value; past the end the default value. */
    float getValue(int index) const;

    /** The value array for flat views (node data bindings); valid until the next resize, which
        happens under the write side of the data lock. */
    float* getRawValues() noexcept;
    const float* getCachedData() const noexcept;

    /** With the undo manager (when the owner set one) the change becomes one undoable step. */
    void setValue(int index, float value, juce::NotificationType n = juce::sendNotificationAsync, bool useUndoManager = false);

    /** An array replaces all values (sanitised) without an event; a script buffer becomes the
        values themselves (shared with the script, non-finite values set to 0 once), copied into
        the block while a preallocated length is on; anything else changes nothing. */
    void setFromVar(const juce::var& newValues);
    void setValuesFromVar(const juce::var& newValues) { setFromVar(newValues); }

    /** The buffer that holds the values, as scripts see it: writes into it are the pack's values. */
    juce::var getDataArray() const;

    /** The slider the displays mark (a playing step), -1 for none. */
    int displayedIndex = -1;

    /** Stores the index and posts it to the editors. */
    void setDisplayedIndex(int index);
    void showIndex(int index) { setDisplayedIndex(index); }
    int getNextIndexToDisplay() const noexcept { return displayedIndex; }

    /** The range and step the editors offer; the stored values are not touched. */
    void setRange(double minValue, double maxValue, double stepSize) noexcept;
    juce::Range<double> getRange() const noexcept { return { minimum, maximum }; }
    double getStepSize() const noexcept { return stepSize; }

    float getDefaultValue() const noexcept { return defaultValue; }
    void setDefaultValue(double newDefault) noexcept { defaultValue = (float) newDefault; }

    bool isFlashActive() const noexcept { return flashActive; }
    void setFlashActive(bool shouldBeActive) noexcept { flashActive = shouldBeActive; }
    bool isValueOverlayShown() const noexcept { return showValueOverlay; }
    void setShowValueOverlay(bool shouldShow) noexcept { showValueOverlay = shouldShow; }

    void addListener(Listener* l);
    void removeListener(Listener* l);

    /** With a length above 0 the pack never has more sliders than that length, and values up to it
        survive a shrink and come back when the pack grows again; 0 or less switches this off. */
    void setUsePreallocatedLength(int length);
    void setPreallocatedLength(int length) { setUsePreallocatedLength(length); }
    int getPreallocatedLength() const noexcept { return preallocatedLength; }

private:
    using BufferPtr = juce::ReferenceCountedObjectPtr<juce::VariantBuffer>;

    /** Makes the buffer the values (or copies it into the preallocated block); the old buffer is
        released after the lock. */
    void swapData(BufferPtr newBuffer);

    /** A buffer over the first numValues floats of the preallocated block. */
    BufferPtr viewOfBlock(int numValues) const;

    bool flashActive = true;
    bool showValueOverlay = true;
    BufferPtr dataBuffer;
    BufferPtr preallocatedBlock;
    int preallocatedLength = 0;
    double minimum = 0.0, maximum = 1.0, stepSize = 0.01;
    float defaultValue = 1.0f;

    JUCE_DECLARE_WEAK_REFERENCEABLE(SliderPackData)
};
} // namespace mivo
