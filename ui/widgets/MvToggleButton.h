#pragma once

#include "ui/widgets/FilmstripLookAndFeel.h"
#include "ui/widgets/MacroControlledObject.h"
#include "ui/widgets/MomentaryToggleButton.h"
#include "ui/widgets/TouchAndHoldComponent.h"

namespace mivo
{
class FloatingTilePopup;

/** The engine's toggle button bound to a module attribute: 1.0 when on, 0.0 when off; on from
    an attribute of 0.5 up. Other buttons than the left one and a resting finger open the context
    menu; they never switch it. */
class MvToggleButton : public MomentaryToggleButton,
                       public juce::Button::Listener,
                       public MacroControlledObject,
                       public TouchAndHoldComponent
{
public:
    explicit MvToggleButton(const juce::String& name);
    ~MvToggleButton() override;

    /** Owns the look-and-feel and makes it the current one (the previous one is deleted). */
    void setFilmstripLookAndFeel(std::unique_ptr<FilmstripLookAndFeel> newLookAndFeel);
    FilmstripLookAndFeel* getFilmstripLookAndFeel() const noexcept { return filmstripLookAndFeel.get(); }

    // MacroControlledObject
    void bindToAttribute(Processor* p, int attributeIndex, const juce::String& parameterName) override;
    void refreshFromAttribute(juce::NotificationType n) override;
    juce::NormalisableRange<double> getValueRange() const override { return { 0.0, 1.0, 1.0 }; }

    // juce::Component
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent&) override {}
    void mouseUp(const juce::MouseEvent& e) override;
    void resized() override;

    // juce::Button::Listener
    void buttonClicked(juce::Button*) override;
    void buttonStateChanged(juce::Button*) override {}

    // TouchAndHoldComponent
    void onTouchAndHold(juce::Point<int>) override { openContextMenu(); }

    /** A floating-tile layout (a JSON object) that a press shows in the root tile's popup, at the
        rectangle's top-left relative to the button and at its size; the next press closes it.
        Anything but an object opens nothing. */
    void setPopupData(const juce::var& layout, juce::Rectangle<int> position);
    FloatingTilePopup* getCurrentPopup() const noexcept;

    /** How the state is set when it follows the attribute (no notification by default). */
    void setStateNotification(juce::NotificationType n) noexcept { stateNotification = n; }

private:
    std::unique_ptr<FilmstripLookAndFeel> filmstripLookAndFeel;
    juce::NotificationType stateNotification = juce::dontSendNotification;
    juce::var popupData;
    juce::Rectangle<int> popupPosition;
    juce::Component::SafePointer<FloatingTilePopup> currentPopup;

    void togglePopup();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MvToggleButton)
};
} // namespace mivo
