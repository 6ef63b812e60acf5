#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace mcl
{
/** Shows the tooltip that a component offers for the spot under the mouse, in a small window of
    its own, and hides it again. Components offer tooltips by being a Client inside the area's
    owner component. */
class TooltipWithArea : public juce::Component,
                        public juce::Timer
{
public:
    /** A tooltip; a default record means "none now". */
    struct Data
    {
        bool operator==(const Data& other) const { return id == other.id && text == other.text && relativePosition == other.relativePosition; }
        bool operator!=(const Data& other) const { return !(*this == other); }

        juce::Identifier id;
        /** Where the tooltip goes, relative to the client component. */
        juce::Point<float> relativePosition;
        juce::String text;
        std::function<void()> clickAction;
    };

    class Client
    {
    public:
        virtual ~Client() = default;
        virtual Data getTooltip() = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(Client)
    };

    /** Asks the clients inside owner; polling starts when the area is shown. */
    explicit TooltipWithArea(juce::Component& owner);
    ~TooltipWithArea() override;

    /** Hides the shown tooltip, fading it out when it is on screen. */
    void clearDisplay();

    /** Asks the innermost client at or above c (inside the owner) and shows, moves or hides the
        tooltip accordingly. */
    void refresh(juce::Component* underMouse);

    void timerCallback() override;
    void visibilityChanged() override;

    juce::Component* getDisplay() const { return display.get(); }
    const Data& getCurrentData() const { return currentData; }

private:
    struct Display;

    juce::Component& owner;
    std::unique_ptr<juce::Component> display;
    juce::Component* displayParent = nullptr;
    Data currentData;
    juce::DropShadower shadow { juce::DropShadow(juce::Colours::black.withAlpha(0.5f), 6, {}) };
};
} // namespace mcl
