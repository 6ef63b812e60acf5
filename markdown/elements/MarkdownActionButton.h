#pragma once

#include "markdown/parser/MarkdownParser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A "$[text](link)" line: a button that makes the parser go to its link. */
class MarkdownParser::ActionButton : public Element, public juce::Button::Listener
{
public:
    class ButtonLookAndFeel : public juce::LookAndFeel_V3
    {
    public:
        explicit ButtonLookAndFeel(MarkdownParser& p) : parent(p) {}

        void drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour&, bool over, bool down) override;
        void drawButtonText(juce::Graphics& g, juce::TextButton& b, bool over, bool down) override;

        MarkdownParser& parent;
    };

    ActionButton(MarkdownParser* p, int line, const juce::String& text, const juce::String& url);
    ~ActionButton() override;

    void draw(juce::Graphics&, juce::Rectangle<float>) override {}
    float getHeightForWidth(float) override { return (float) getButtonHeight(); }
    int getTopMargin() const override { return 20; }
    juce::Component* createComponent(int maxWidth) override;
    juce::String getTextToCopy() const override { return text; }

    void buttonClicked(juce::Button*) override;
    void buttonStateChanged(juce::Button*) override {}

    int getButtonHeight() const;

    // Made with the button: a look-and-feel sets hundreds of colours when it is built.
    std::unique_ptr<ButtonLookAndFeel> laf;
    std::unique_ptr<juce::TextButton> button;
    juce::String text;
    juce::String url;
};
} // namespace mivo
