#pragma once

#include "common/TestHelpers.h"
#include "toolkit_gui/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace mivo::test
{
/** A real top-level window holding one widget, and mouse and key events sent through the
    window's peer as the platform would send them. */
struct WidgetWindow
{
    explicit WidgetWindow(juce::Component& c, juce::Rectangle<int> widgetBounds = { 50, 50, 100, 50 }, int w = 300, int h = 200)
        : widget(c)
    {
        content.setSize(w, h);
        content.setOpaque(true);
        content.addAndMakeVisible(widget);
        widget.setBounds(widgetBounds);
        content.addToDesktop(0);
        content.setTopLeftPosition(100, 100);
        content.setVisible(true);
        pumpUntil([this] { return content.getPeer() != nullptr && content.isShowing(); });
        pumpMessages(50);
    }

    ~WidgetWindow()
    {
        content.removeChildComponent(&widget);
        content.removeFromDesktop();
    }

    /** A position in the widget's coordinates, as the window sees it. */
    juce::Point<float> inWindow(juce::Point<float> p) const { return p + widget.getPosition().toFloat(); }

    void send(juce::Point<float> widgetPosition, juce::ModifierKeys mods) { sendInWindow(inWindow(widgetPosition), mods); }

    void sendInWindow(juce::Point<float> windowPosition, juce::ModifierKeys mods)
    {
        time += 10;
        // Keys held with the button: JUCE reads them from the current modifiers, as X reports them.
        juce::ModifierKeys::currentModifiers = mods;
        content.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, windowPosition, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
        pumpMessages(5);
    }

    void move(juce::Point<float> p) { send(p, {}); }
    void press(juce::Point<float> p, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier) { send(p, button); }
    void release(juce::Point<float> p) { send(p, {}); }

    void click(juce::Point<float> p, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        press(p, button);
        release(p);
    }

    /** From and to in the widget's coordinates at the start: a widget that moves with the
        drag does not move the pointer's path. */
    void drag(juce::Point<float> from, juce::Point<float> to, int steps = 4)
    {
        const auto start = inWindow(from), end = inWindow(to);
        sendInWindow(start, juce::ModifierKeys::leftButtonModifier);

        for (int i = 1; i <= steps; ++i)
            sendInWindow(start + (end - start) * ((float) i / (float) steps), juce::ModifierKeys::leftButtonModifier);

        sendInWindow(end, {});
    }

    void key(const juce::KeyPress& k) { content.getPeer()->handleKeyPress(k); pumpMessages(5); }

    /** Moves far away so the next event starts a new click and leaves the widget. */
    void leave()
    {
        time += 1000;
        content.getPeer()->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, { 1.0f, 1.0f }, {},
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation, time);
        pumpMessages(5);
    }

    juce::Image snapshot() { return widget.createComponentSnapshot(widget.getLocalBounds(), true, 1.0f); }

    juce::Component content;
    juce::Component& widget;
    juce::int64 time = juce::Time::getMillisecondCounter();
};
} // namespace mivo::test
