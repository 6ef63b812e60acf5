#pragma once

#include "controller/ControlledObject.h"
#include "scripting/view/ScriptCreatedComponentWrapper.h"
#include "toolkit/mixins/EngineMixins.h"

namespace mivo
{
/** The small floating label with the value text that a slider-like widget shows while the user
    drags it. It lives in the widget's popup host (a floating tile), refreshes its text every
    30 ms and takes its look from the style object of its content component.
*/
class ScriptCreatedComponentWrapper::ValuePopup : public juce::Component,
                                                  public juce::Timer
{
public:
    /** The look of every value popup of one content, built from the script's style object. */
    class Properties : public ObjectWithDefaultProperties,
                       public ControlledObject,
                       public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<Properties>;

        enum Index
        {
            fontName = 0,
            fontSize,
            borderSize,
            borderRadius,
            margin,
            bgColour,
            itemColour,
            itemColour2,
            textColour,
            numProperties
        };

        Properties(MainController* mc, const juce::var& styleObject);

        /** Reads every key of the object (a missing one keeps its default) and resolves the font. */
        void restoreFromObject(const juce::var& styleObject);

        float getFloat(Index i) const { return (float) getPropertyValue(i); }
        juce::Colour getColour(Index i) const;
        const juce::Font& getFont() const noexcept { return font; }

        struct Metrics
        {
            float borderRadius, borderSize, margin;
        };

        Metrics getPopupMetrics() const;

    private:
        juce::Font font;
    };

    static constexpr int refreshIntervalMs = 30;

    /** Where a popup of that size goes for the widget bounds: "No", "Above", "Below", "Left",
        "Right" (any other text counts as below; bar sliders push a popup below by 10 more). */
    static juce::Point<int> getPositionFor(const juce::String& placement, juce::Rectangle<int> widgetBounds,
                                           juce::Point<int> popupSize, bool isBarSlider);

    explicit ValuePopup(ScriptCreatedComponentWrapper& owner);
    ~ValuePopup() override;

    /** Takes the owner's text; a changed text (the first one always) resizes and repaints. */
    void updateText();

    void timerCallback() override { updateText(); }
    void paint(juce::Graphics& g) override;

    const juce::String& getCurrentText() const noexcept { return currentText; }
    void setFont(const juce::Font& f) { font = f; }

private:
    Properties::Ptr getStyle() const;

    juce::String currentText;
    bool hasText = false;
    juce::Font font;
    ScriptCreatedComponentWrapper& parent;
    juce::DropShadower shadower;

    JUCE_DECLARE_NON_COPYABLE(ValuePopup)
};
} // namespace mivo
