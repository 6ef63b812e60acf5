#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace mivo::test
{
/** Mouse and key events sent into a window through its peer, as they come from the X server,
    so that JUCE's own click, double-click, drag and focus handling runs. Positions are relative
    to the window; event times advance by 20 ms per event. */
struct PeerEvents
{
    explicit PeerEvents(juce::Component& topLevelWindow) : window(topLevelWindow) {}
    ~PeerEvents()
    {
        juce::ModifierKeys::currentModifiers = {};

        // Back where it was, so that the next test's widgets are not under it.
        if (pointerMoved)
            juce::Desktop::setMousePosition(pointerBefore);
    }

    juce::ComponentPeer& peer() { return *window.getPeer(); }

    void mouse(juce::Point<float> position, juce::ModifierKeys mods)
    {
        time += 20;
        // JUCE reads the keyboard modifiers of mouse events from here (X key events set it).
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    }

    void press(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        mouse(p, extra);
        mouse(p, extra.withFlags(juce::ModifierKeys::leftButtonModifier));
    }

    void drag(juce::Point<float> p, juce::ModifierKeys extra = {}) { mouse(p, extra.withFlags(juce::ModifierKeys::leftButtonModifier)); }
    void release(juce::Point<float> p, juce::ModifierKeys extra = {}) { mouse(p, extra); }

    void click(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        press(p, extra);
        release(p, extra);
    }

    void rightPress(juce::Point<float> p)
    {
        mouse(p, {});
        mouse(p, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
        mouse(p, {});
    }

    /** A wheel turn at a window position; positive deltaY scrolls up, as from a mouse wheel. */
    void wheel(juce::Point<float> p, float deltaY)
    {
        mouse(p, {});
        time += 20;
        juce::MouseWheelDetails details;
        details.deltaX = 0.0f;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;
        peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, p, time, details);
    }

    /** A move with the pointer itself put there too: isMouseOver asks where the pointer really is. */
    void hover(juce::Point<float> p)
    {
        if (! std::exchange(pointerMoved, true))
            pointerBefore = juce::Desktop::getMousePosition();

        juce::Desktop::setMousePosition(window.localPointToGlobal(p).roundToInt());
        mouse(p, {});
    }

    /** Lets enough event time pass that the next click is not a double-click. */
    void waitOutDoubleClick() { time += 2000; }

    bool key(const juce::KeyPress& k) { return peer().handleKeyPress(k); }

    void type(const juce::String& text)
    {
        for (auto ch : text)
            key(juce::KeyPress(0, juce::ModifierKeys(), ch));
    }

    /** The centre of a widget anywhere inside the window, in window coordinates. */
    juce::Point<float> centreOf(const juce::Component& c) const
    {
        return window.getLocalPoint(&c, c.getLocalBounds().getCentre()).toFloat();
    }

    juce::Component& window;
    juce::int64 time = juce::Time::currentTimeMillis();
    juce::Point<int> pointerBefore;
    bool pointerMoved = false;
};
} // namespace mivo::test
