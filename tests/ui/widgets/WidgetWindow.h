#pragma once

#include "common/TestHelpers.h"
#include "toolkit_gui/GuiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo::test
{
/** A real top-level window under Xvfb that widgets are put into; mouse and key events enter
    through its peer, as they do from the X server, so JUCE's own click, drag and focus logic
    runs. */
struct WidgetWindow
{
    explicit WidgetWindow(int width = 400, int height = 300)
    {
        content.setBounds(50, 50, width, height);
        content.setOpaque(true);
        content.addToDesktop(0);
        content.setVisible(true);
        pumpUntil([this] { return content.isShowing(); }, 2000);

        // A popup menu closes itself while no component of the process holds the focus.
        content.setWantsKeyboardFocus(true);
        content.grabKeyboardFocus();
        pumpUntil([this] { return content.hasKeyboardFocus(true); }, 2000);
        pumpMessages(30);
    }

    ~WidgetWindow()
    {
        juce::ModifierKeys::currentModifiers = {};
        content.removeFromDesktop();
    }

    void add(juce::Component& c, juce::Rectangle<int> bounds)
    {
        content.addAndMakeVisible(c);
        c.setBounds(bounds);
    }

    juce::ComponentPeer& peer() { return *content.getPeer(); }

    /** Positions are relative to the window. */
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

    void rightPress(juce::Point<float> p)
    {
        mouse(p, {});
        mouse(p, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
        mouse(p, {});
    }

    void drag(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        mouse(p, extra.withFlags(juce::ModifierKeys::leftButtonModifier));
    }

    void release(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        mouse(p, extra);
    }

    void click(juce::Point<float> p, juce::ModifierKeys extra = {})
    {
        press(p, extra);
        release(p, extra);
    }

    /** Pauses between clicks long enough that the next one is not a double-click. */
    void waitOutDoubleClick() { time += 2000; }

    bool key(const juce::KeyPress& k) { return peer().handleKeyPress(k); }

    void type(const juce::String& text)
    {
        for (auto ch : text)
            key(juce::KeyPress(0, juce::ModifierKeys(), ch));
    }

    juce::Component content;
    juce::int64 time = juce::Time::currentTimeMillis();
};

/** The centre of a widget in window coordinates. */
inline juce::Point<float> centreOf(const juce::Component& c)
{
    return c.getBounds().getCentre().toFloat();
}
} // namespace mivo::test
