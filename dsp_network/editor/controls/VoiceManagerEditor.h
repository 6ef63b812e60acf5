#pragma once

#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/nodes/envelope/VoiceNodes.h"
#include "ui/widgets/MivoShapeButton.h"
#include "toolkit/graphics/PathFactory.h"

namespace scriptnode::envelope
{
/** Shows how many voices the hosting processor's voice killer holds and ends them all with its
    panic button; without a voice killer it says how to add one. */
class voice_manager_base::editor : public ScriptnodeExtraComponent<voice_manager_base>,
                                   public juce::Button::Listener
{
public:
    struct Factory : public mivo::PathFactory
    {
        juce::Path createPath (const juce::String& id) const override;
    };

    editor (voice_manager_base* node, mivo::PooledUIUpdater* updater);

    /** The line the editor shows for the resetter's state. */
    static juce::String getStatusText (bool hasResetter, int numActiveVoices);
    /** 0.4, 0.5 under the mouse, 0.1 more while pressed, 0.2 more while voices are active. */
    float getTextAlpha() const;

    int getNumActiveVoices() const noexcept { return lastNumVoices; }
    bool hasResetter() const noexcept { return lastHasResetter; }

    void buttonClicked (juce::Button*) override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override { repaint(); }
    void mouseUp (const juce::MouseEvent&) override { repaint(); }
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }

private:
    snex::Types::VoiceResetter* getResetter() const;

    Factory factory;
    int lastNumVoices = 0;
    bool lastHasResetter = false;

public:
    mivo::MivoShapeButton panicButton;
};
} // namespace scriptnode::envelope
