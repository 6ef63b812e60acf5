#pragma once

#include "ui/lookandfeel/LookAndFeels.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo
{
/** A vertical list of named toggle buttons. Each click goes with the entry's index to one
    listener, which the list's timer can also call periodically (the owner starts it). */
class ToggleButtonList : public juce::Component,
                         public juce::Button::Listener,
                         public juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** value: the entry's new state. */
        virtual void toggleButtonWasClicked(ToggleButtonList* list, int index, bool value) = 0;
        virtual void periodicCheckCallback(ToggleButtonList* list) = 0;
    };

    static constexpr int buttonHeight = 26;
    static constexpr int rowHeight = 28;

    ToggleButtonList(const juce::StringArray& names, Listener* listener);
    ~ToggleButtonList() override;

    /** New buttons for the names; the height becomes 28 per entry, the width stays. */
    void rebuildList(const juce::StringArray& names);

    void resized() override;
    void buttonClicked(juce::Button* b) override;
    void timerCallback() override;

    /** Sets the entry's state without telling the listener; an index outside does nothing. */
    void setValue(int index, bool value);

    /** The text colour and font the entries draw with. */
    void setColourAndFont(juce::Colour textColour, const juce::Font& font);

    int getNumButtons() const noexcept { return buttons.size(); }
    juce::ToggleButton* getButton(int index) const noexcept { return buttons[index]; }
    const BlackTextButtonLookAndFeel& getListLookAndFeel() const noexcept { return laf; }

private:
    BlackTextButtonLookAndFeel laf;
    juce::OwnedArray<juce::ToggleButton> buttons;
    Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ToggleButtonList)
};
} // namespace mivo
