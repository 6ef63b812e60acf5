#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <tuple>

namespace mivo
{
class CustomKeyboardState;

/** How the on-screen keyboard draws its background and keys; a look-and-feel that is one draws
    every keyboard it is set on. */
class CustomKeyboardLookAndFeelBase
{
public:
    virtual ~CustomKeyboardLookAndFeelBase() = default;

    virtual void drawKeyboardBackground(juce::Graphics& g, juce::Component* keyboard, int width, int height);
    virtual void drawWhiteNote(CustomKeyboardState* state, juce::Component* keyboard, int noteNumber, juce::Graphics& g,
                               int x, int y, int w, int h, bool isDown, bool isOver, juce::Colour lineColour,
                               juce::Colour textColour);
    virtual void drawBlackNote(CustomKeyboardState* state, juce::Component* keyboard, int noteNumber, juce::Graphics& g,
                               int x, int y, int w, int h, bool isDown, bool isOver, juce::Colour noteFillColour);

    bool useFlatStyle = false;
    juce::Colour whiteKeyColour { 0xff646464 };
    juce::Colour blackKeyColour { 0xff8b0000 };
    juce::Colour overlayColour { juce::Colours::red.withAlpha((juce::uint8) 0x1f) };
    juce::Colour keyDownColour { juce::Colours::transparentBlack };

private:
    // A keyboard repaints all its keys far more often than their look changes: the shaded keys
    // are drawn once per look and size and then copied.
    // (black, down, over, width, height, scale, overlay colour, colour beneath a white key)
    using KeyLook = std::tuple<bool, bool, bool, int, int, int, juce::uint32, juce::uint32>;
    static constexpr size_t maxCachedKeys = 64;

    template <typename Painter>
    void drawCachedKey(juce::Graphics& g, KeyLook look, int x, int y, int w, int h, Painter&& paintAtOrigin);

    std::map<KeyLook, juce::Image> keyImages;
};

class CustomKeyboardLookAndFeel : public juce::LookAndFeel_V3,
                                  public CustomKeyboardLookAndFeelBase
{
};
} // namespace mivo
