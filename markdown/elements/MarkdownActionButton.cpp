/*
 * Shows a link as a push button that is drawn in the parser's own style. The button and its
 * look-and-feel are made together on the first createComponent() call, and a click is turned into
 * a delayed jump of the parser.
 */
#include "markdown/elements/MarkdownActionButton.h"

namespace mivo
{
MarkdownParser::ActionButton::ActionButton(MarkdownParser* p, int line, const juce::String& t, const juce::String& u)
    : Element(p, line), text(t), url(u)
{
}

// The button must let go of the look-and-feel before that is destroyed, as it only holds a pointer
// to it.
MarkdownParser::ActionButton::~ActionButton()
{
    if (button != nullptr)
        button->setLookAndFeel(nullptr);

    button.reset();
}

int MarkdownParser::ActionButton::getButtonHeight() const
{
    const auto& s = parent->styleData;
    // A font height of 17.6 is cut to 17, giving 37 with the padding.
    return (int) s.font.withHeight(s.fontSize).getHeight() + 20;
}

juce::Component* MarkdownParser::ActionButton::createComponent(int maxWidth)
{
    if (button == nullptr)
    {
        button = std::make_unique<juce::TextButton>();
        button->setButtonText(text);
        button->addListener(this);
        laf = std::make_unique<ButtonLookAndFeel>(*parent);
        button->setLookAndFeel(laf.get());
    }

    // Narrow pages shrink the button, wide ones stop at 200 pixels; the position set by the caller
    // is kept.
    button->setBounds(button->getX(), button->getY(), juce::jmin(maxWidth, 200), getButtonHeight());
    return button.get();
}

void MarkdownParser::ActionButton::buttonClicked(juce::Button*)
{
    juce::WeakReference<MarkdownParser> safeParent(parent);
    const MarkdownLinkRecord link(juce::File(), url);

    // Delayed until the click is over, since following the link may remove this element and its
    // button. Only copies and a weak reference go along.
    juce::MessageManager::callAsync([safeParent, link] {
        if (auto* p = safeParent.get())
            p->gotoLink(link);
    });
}

void MarkdownParser::ActionButton::ButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                                           bool over, bool down)
{
    g.fillAll(parent.getStyleData().linkBgColour);

    // The two shades add up: a button pressed under the mouse is darkened twice.
    if (over)
        g.fillAll(juce::Colours::black.withAlpha((juce::uint8) 0x1a));

    if (down)
        g.fillAll(juce::Colours::black.withAlpha((juce::uint8) 0x1a));

    juce::ignoreUnused(b);
}

void MarkdownParser::ActionButton::ButtonLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const auto& s = parent.getStyleData();
    g.setFont(s.font.withHeight(s.fontSize));
    g.setColour(s.textColour);
    g.drawText(b.getButtonText(), juce::Rectangle<int>(0, 0, b.getWidth(), b.getHeight()), juce::Justification::centred, true);
}
} // namespace mivo
