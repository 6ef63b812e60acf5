#pragma once

#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "ui/widgets/ComplexDataEditorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** The zones of a multi-sample buffer as boxes over key (left to right) and velocity (bottom to
    top), each with a one-pixel gap to its neighbours.

    Buffer events may arrive on any thread (the thread that set the reference, or the pooled
    updater); the path is only ever rebuilt on the message thread, so paint never reads it while
    it changes. Events from other threads are coalesced into one rebuild. */
class SimpleSampleMapDisplay : public ComplexDataUIBase::EditorBase,
                               public ComplexDataUIUpdaterBase::EventListener,
                               public juce::Component,
                               private juce::AsyncUpdater
{
public:
    SimpleSampleMapDisplay();
    ~SimpleSampleMapDisplay() override;

    /** Follows a multi-channel buffer (anything else detaches); the zones appear with the next
        event or resize. */
    void bindDataObject (ComplexDataUIBase* data) override;

    /** Message thread: builds the boxes from a copy of the buffer's items and repaints. */
    void rebuildZones();

    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Clears the buffer's reference, which unloads its items. */
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    MultiChannelAudioBuffer* getBuffer() const { return buffer.get(); }
    const juce::Path& getZones() const noexcept { return zones; }
    juce::Rectangle<float> getArea() const noexcept { return area; }

    /** One box of the zones path for an item of that key and velocity range inside the area. */
    static juce::Rectangle<float> getZoneBounds (juce::Rectangle<float> area, juce::Range<int> keys, juce::Range<int> velocities);

private:
    void handleAsyncUpdate() override { rebuildZones(); }

    juce::Rectangle<float> area;
    juce::Path zones;
    juce::WeakReference<MultiChannelAudioBuffer> buffer;

    JUCE_DECLARE_NON_COPYABLE (SimpleSampleMapDisplay)
};
} // namespace mivo
