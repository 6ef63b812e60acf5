#pragma once

#include "ui/widgets/MvPropertyPanelLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode
{
/** The row of a node's "NodeColour": the colour as "#AARRGGBB" text and a swatch that opens a
    colour selector. The stored value is read like every other colour of the graph (integer or
    hexadecimal text); what the row writes is the colour as a 32-bit integer. */
class ColourSelectorPropertyComponent : public juce::PropertyComponent
{
public:
    class ColourComp : public juce::Component,
                       public juce::Label::Listener,
                       public juce::ChangeListener
    {
    public:
        ColourComp();

        void setDisplayedColour (juce::uint32 c);
        juce::uint32 getDisplayedColour() const noexcept { return colour; }
        /** "#" and eight upper-case hexadecimal digits. */
        static juce::String toText (juce::uint32 c);

        void resized() override;
        void paint (juce::Graphics& g) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void labelTextChanged (juce::Label* l) override;
        void changeListenerCallback (juce::ChangeBroadcaster* b) override;

        juce::Label label;

    private:
        void write (juce::uint32 c);
        juce::uint32 colour = 0;
    };

    ColourSelectorPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager* um);

    void refresh() override;

    juce::Value value;
    ColourComp comp;
};

/** An on / off row for a flag property ("Enabled" or "Disabled"). */
class ToggleButtonPropertyComponent : public juce::PropertyComponent,
                                      public juce::Value::Listener,
                                      public juce::Button::Listener
{
public:
    ToggleButtonPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager* um);
    ~ToggleButtonPropertyComponent() override;

    void refresh() override {}
    void valueChanged (juce::Value&) override { showValue(); }
    void buttonClicked (juce::Button*) override;

    mivo::MvPropertyPanelLookAndFeel laf;
    juce::TextButton button;
    juce::Value value;

private:
    void showValue();
};

/** A bar slider for a range limit ("MinValue", "MaxValue") whose range widens to a typed value
    outside it, with a step one decimal finer than typed. */
class SliderWithLimit : public juce::PropertyComponent
{
public:
    class SliderWithLimitSetter : public juce::Slider
    {
    public:
        struct Laf : public juce::LookAndFeel_V3
        {
            void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                   float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& s) override;
            juce::Label* createSliderTextBox (juce::Slider& s) override;
        };

        double getValueFromText (const juce::String& text) override;
        juce::String getTextFromValue (double v) override;

        Laf laf;
    };

    SliderWithLimit (juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager* um);
    ~SliderWithLimit() override;

    void refresh() override {}

    SliderWithLimitSetter slider;
};

/** The row for one property of a tree: colour, limit slider, flag, or a text row (multi-line
    with at most 2048 characters for "Comment", else one line of at most 256). Owned by the caller. */
juce::PropertyComponent* createPropertyComponent (juce::ValueTree tree, const juce::Identifier& id, juce::UndoManager* um);

/** Shows the popup (taken over) over the nearest zoomable viewport, at the anchor's bounds;
    without a viewport the popup is deleted and false comes back. */
bool showPopupInViewport (juce::Component* anchor, juce::Component* popup);
} // namespace scriptnode
