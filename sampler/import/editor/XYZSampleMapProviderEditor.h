#pragma once

#include "sampler/import/XYZSampleMapProvider.h"
#include "sampler/import/editor/SimpleSampleMapDisplay.h"
#include "ui/widgets/ComplexDataEditorBase.h"

namespace mivo
{
/** The editor of a "SampleMap" slot: the zones of the buffer over a selector of the maps in the
    pool. Choosing a map sets the buffer's reference; the buffer then parses it. Provider and
    buffer are held weakly and may die first. */
class XYZSampleMapProvider::Editor : public ComplexDataUIBase::EditorBase,
                                     public juce::Component,
                                     public ComplexDataUIUpdaterBase::EventListener,
                                     public juce::ComboBox::Listener
{
public:
    static constexpr juce::uint32 selectorTextColour = 0xffaaaaaa;

    explicit Editor (XYZSampleMapProvider* provider);
    ~Editor() override;

    void bindDataObject (ComplexDataUIBase* data) override;
    void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType type, juce::var value) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    void resized() override;

    SimpleSampleMapDisplay& getDisplay() noexcept { return display; }
    juce::ComboBox& getSelector() noexcept { return selector; }

private:
    /** Shows the map the buffer names, without a change message. */
    void refreshSelector();

    SimpleSampleMapDisplay display;
    juce::ComboBox selector;
    juce::WeakReference<XYZSampleMapProvider> provider;
    juce::WeakReference<MultiChannelAudioBuffer> buffer;

    JUCE_DECLARE_NON_COPYABLE (Editor)
};

/** The layout both provider editors share: a control strip at the bottom (at most 28 high, less
    controlRightMargin to the right) and the display above it with 10 pixels above and below. */
struct XYZEditorLayout
{
    juce::Rectangle<int> display, control;

    static XYZEditorLayout forSize (int width, int height, int controlRightMargin);
};
} // namespace mivo
