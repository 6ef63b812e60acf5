#pragma once

#include "ui/widgets/MultiChannelAudioBufferDisplay.h"
#include "ui/widgets/ComplexDataEditorBase.h"

namespace mivo
{
/** The editor of an audio buffer that may hold multi-sample data: a row of buttons chooses
    "Single Sample" or one of the registered providers, and below it sits the buffer display or
    the editor the chosen provider makes. */
class XYZMultiChannelAudioBufferEditor : public ComplexDataUIBase::EditorBase,
                                         public juce::Component,
                                         public juce::Button::Listener
{
public:
    static constexpr int radioGroup = 912451;

    XYZMultiChannelAudioBufferEditor() = default;
    ~XYZMultiChannelAudioBufferEditor() override;

    void bindDataObject(ComplexDataUIBase* data) override;

    void resized() override;
    void paint(juce::Graphics&) override {}
    void buttonClicked(juce::Button* b) override;

    int getNumButtons() const { return buttons.size(); }
    juce::TextButton* getButton(int i) const { return buttons[i]; }
    juce::Component* getCurrentEditor() const { return currentEditor.get(); }

private:
    void rebuildButtons();
    void rebuildEditor();

    juce::OwnedArray<juce::TextButton> buttons;
    std::unique_ptr<juce::Component> currentEditor;
    juce::WeakReference<MultiChannelAudioBuffer> buffer;
};
} // namespace mivo
