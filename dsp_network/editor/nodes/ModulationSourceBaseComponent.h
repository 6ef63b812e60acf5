#pragma once

#include "dsp_network/connections/ModulationSourceNode.h"
#include "toolkit/notifications/PooledUIUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode
{
/** The capsule in a modulation source's box from which connections are dragged onto knobs;
    a right click edits the source's targets. */
class ModulationSourceBaseComponent : public juce::Component,
                                      public mivo::PooledUIUpdater::SimpleTimer
{
public:
    explicit ModulationSourceBaseComponent (mivo::PooledUIUpdater* updater);

    ModulationSourceNode* getSourceNodeFromParent() const;

    void paintHandle (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, juce::String text) const;
    /** The text shows only where it takes less than 0.8 of the width. */
    static bool textFits (const juce::String& text, float areaWidth);
    static juce::String getDefaultText() { return "Drag to modulation target"; }

    /** A square of 28 pixels times the main display's scale; with the icon in white. */
    static juce::Image createHandleImage (bool withIcon);
    static juce::MouseCursor createHandleCursor();
    static juce::Path createHandleIcon();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override {}

protected:
    /** What a drag from this handle carries: by default the whole source, automated. */
    virtual juce::var createDragDescriptionFor (ModulationSourceNode& source) const;
    /** The text painted on the handle (empty: the default text where it fits). */
    virtual juce::String getHandleText() const { return {}; }

private:
    juce::Path handleIcon, unscaledIcon;
    mutable juce::WeakReference<NodeBase> sourceNode;
};
} // namespace scriptnode
