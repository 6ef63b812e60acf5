#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** Everything the preset browser draws, with its default drawing: background, column
    outlines, tag buttons, the modal dialog, list rows, the search bar and its icons. The
    colours and the font are public; the browser's owner replaces them. */
class PresetBrowserLookAndFeelMethods
{
public:
    virtual ~PresetBrowserLookAndFeelMethods() = default;

    /** "searchIcon", "favorite_on", "favorite_off"; an empty path for any other id. */
    virtual juce::Path createPresetBrowserIcons(const juce::String& id);
    virtual void drawPresetBrowserBackground(juce::Graphics& g, juce::Component* browser);
    virtual void drawPresetBrowserColumnBackground(juce::Graphics& g, int columnIndex, juce::Rectangle<int> listArea,
                                                   const juce::String& emptyText);
    virtual void drawPresetBrowserTag(juce::Graphics& g, bool blinking, bool active, bool selected,
                                      const juce::String& name, juce::Rectangle<int> position);
    virtual void drawPresetBrowserDialog(juce::Graphics& g, juce::Rectangle<int> area, juce::Rectangle<int> labelArea,
                                         const juce::String& title, const juce::String& text);
    virtual void drawPresetBrowserListItem(juce::Graphics& g, int columnIndex, int rowIndex,
                                           const juce::String& itemName, juce::Rectangle<int> position,
                                           bool rowIsSelected, bool deleteMode, bool hover);
    virtual void drawPresetBrowserSearchBar(juce::Graphics& g, juce::Rectangle<int> area);

    /** The flat button style of the preset browser. */
    void drawPresetBrowserButtonBackground(juce::Graphics& g, juce::Button& button);
    void drawPresetBrowserButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOver, bool isButtonDown);

    juce::Colour backgroundColour { juce::Colour(0x00000000) };
    juce::Colour highlightColour { juce::Colour(0xffffa8a8) };
    juce::Colour textColour { juce::Colours::white.withAlpha(0.9f) };
    juce::Colour modalBackgroundColour { juce::Colours::black.withAlpha(0.7f) };
    juce::Font font;
};

/** The look-and-feel the preset browser makes for itself: flat buttons. */
class DefaultPresetBrowserLookAndFeel : public juce::LookAndFeel_V3,
                                        public PresetBrowserLookAndFeelMethods
{
public:
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool) override
    {
        drawPresetBrowserButtonBackground(g, button);
    }

    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOver, bool isButtonDown) override
    {
        drawPresetBrowserButtonText(g, button, isMouseOver, isButtonDown);
    }
};
} // namespace mivo
