#pragma once

#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
/** The look of everything an editor opens outside its interface's own widgets: the overlays'
    buttons, file choosers, dialog windows, the wrapper's menus and settings. Dark faces with light
    text, as the interface draws itself, for every JUCE colour such windows ask for; the editor
    makes it the default look while it is open. */
class DarkWindowLookAndFeel : public GlobalMivoLookAndFeel
{
public:
    DarkWindowLookAndFeel();

    /** The palette: window grounds, button faces, edges, texts, highlights and the accent. */
    static constexpr juce::uint32 windowColour = 0xff23211e;
    static constexpr juce::uint32 faceColour = 0xff2c2a26;
    static constexpr juce::uint32 edgeColour = 0xff3a3733;
    static constexpr juce::uint32 textColour = 0xffe8e4da;
    static constexpr juce::uint32 dimTextColour = 0xff8f8a80;
    static constexpr juce::uint32 highlightColour = 0xff4a463f;
    static constexpr juce::uint32 accentColour = 0xffe0a040;

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DarkWindowLookAndFeel)
};
} // namespace mivo
