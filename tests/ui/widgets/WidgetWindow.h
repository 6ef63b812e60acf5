#pragma once

#include "common/TestHelpers.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "toolkit_gui/PeerEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo::test
{
/** A real top-level window under Xvfb that widgets are put into, with the events of its peer. */
struct WidgetWindow
{
    explicit WidgetWindow(int width = 400, int height = 300)
    {
        content.setBounds(50, 50, width, height);
        content.addToDesktop(0);
        content.setVisible(true);
        pumpUntil([this] { return content.isShowing(); }, 2000);

        // A popup menu closes itself while no component of the process holds the focus.
        content.setWantsKeyboardFocus(true);
        content.grabKeyboardFocus();
        pumpUntil([this] { return content.hasKeyboardFocus(true); }, 2000);
        pumpMessages(30);
    }

    ~WidgetWindow() { content.removeFromDesktop(); }

    void add(juce::Component& c, juce::Rectangle<int> bounds)
    {
        content.addAndMakeVisible(c);
        c.setBounds(bounds);
    }

    juce::Component content;
    PeerEvents input { content };
};
} // namespace mivo::test
