/*
 * Builds one button per name, stacks them and forwards clicks and timer ticks to the listener, if
 * there is one.
 */
#include "ui/dialogs/settings/ToggleButtonList.h"

namespace mivo
{
ToggleButtonList::ToggleButtonList(const juce::StringArray& names, Listener* l) : listener(l)
{
    setLookAndFeel(&laf);
    // Sets the width before the first rebuild, which takes it over and replaces just the height.
    setSize(250, 20);
    rebuildList(names);
}

ToggleButtonList::~ToggleButtonList()
{
    stopTimer();
    buttons.clear();
    // laf is a member and is gone before the Component base is destroyed, so it must be detached
    // here.
    setLookAndFeel(nullptr);
}

void ToggleButtonList::rebuildList(const juce::StringArray& names)
{
    removeAllChildren();
    buttons.clear();

    for (const auto& name : names)
    {
        auto* b = new juce::ToggleButton(name);
        b->setVisible(true);
        addAndMakeVisible(b);
        b->setColour(juce::ToggleButton::textColourId, juce::Colours::white);
        b->setSize(250, buttonHeight);
        b->addListener(this);
        buttons.add(b);
    }

    setSize(getWidth(), rowHeight * buttons.size());
    // setSize() calls resized() just when the size changes. With as many names as before it would
    // not, and the new buttons would all stay at the top.
    resized();
}

void ToggleButtonList::resized()
{
    int y = 0;

    for (auto* b : buttons)
    {
        b->setBounds(0, y, getWidth(), b->getHeight());
        // A button of 26 and a gap of 2 make the 28 of rowHeight: three entries end within 84
        // pixels.
        y = b->getBottom() + 2;
    }
}

void ToggleButtonList::buttonClicked(juce::Button* b)
{
    const int index = buttons.indexOf(dynamic_cast<juce::ToggleButton*>(b));

    if (listener != nullptr)
        listener->toggleButtonWasClicked(this, index, b->getToggleState());
}

void ToggleButtonList::timerCallback()
{
    if (listener != nullptr)
        listener->periodicCheckCallback(this);
}

void ToggleButtonList::setValue(int index, bool value)
{
    if (auto* b = buttons[index])
        b->setToggleState(value, juce::dontSendNotification);
}

void ToggleButtonList::setColourAndFont(juce::Colour textColour, const juce::Font& font)
{
    laf.textColour = textColour;
    laf.f = font;
    repaint();
}
} // namespace mivo
