#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace mivo::test
{
/** True when windows can be opened (a display is set, as under xvfb-run). */
inline bool hasDisplay()
{
    const char* d = std::getenv("DISPLAY");
    return d != nullptr && *d != 0;
}

/** The popup menu window that shows now, the topmost if several do; nullptr when none. */
inline juce::Component* findShowingPopupMenu()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->isShowing())
            if (auto* h = c->getAccessibilityHandler(); h != nullptr && h->getRole() == juce::AccessibilityRole::popupMenu)
                return c;

    return nullptr;
}
} // namespace mivo::test

#define MIVO_SKIP_WITHOUT_DISPLAY()                                            \
    if (! mivo::test::hasDisplay())                                            \
    GTEST_SKIP() << "needs a display: run under xvfb-run"
