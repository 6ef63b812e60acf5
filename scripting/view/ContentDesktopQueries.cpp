/*
 * Answers the content's questions about mouse, tooltip and screen from JUCE's desktop. The
 * functions are stored in the shared query table while statics are initialised, so nothing has to
 * call into this code to set them up.
 */
#include "scripting/content/ContentServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace mivo::ScriptingApi
{
namespace
{
int desktopMouseDown()
{
    // Left wins: both buttons give 1, right alone 2, and neither of them 0.
    const auto mods = juce::Desktop::getInstance().getMainMouseSource().getCurrentModifiers();

    if (mods.isLeftButtonDown())
        return 1;

    return mods.isRightButtonDown() ? 2 : 0;
}

juce::String desktopComponentUnderMouse()
{
    auto* c = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    return c != nullptr ? c->getComponentID() : juce::String();
}

juce::String desktopTooltip()
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();

    // A finger does not hover, so touch gets no tooltip.
    if (source.isTouch())
        return {};

    if (auto* client = dynamic_cast<juce::TooltipClient*>(source.getComponentUnderMouse()))
        return client->getTooltip();

    return {};
}

std::optional<juce::Rectangle<int>> desktopScreenArea(bool totalArea)
{
    // The display list belongs to the message thread; a caller on another thread waits here for
    // its lock.
    const juce::MessageManagerLock mm;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return totalArea ? display->totalArea : display->userArea;

    return std::nullopt;
}

// Scripts ask the content about the desktop; the answers are the interface's, given here.
[[maybe_unused]] const bool desktopQueriesSet = [] {
    auto& q = ContentServices::getDesktopQueries();
    q.mouseDown = desktopMouseDown;
    q.componentUnderMouse = desktopComponentUnderMouse;
    q.currentTooltip = desktopTooltip;
    q.ctrlDown = [] { return juce::ModifierKeys::getCurrentModifiers().isCtrlDown(); };
    q.screenArea = desktopScreenArea;
    return true;
}();
} // namespace
} // namespace mivo::ScriptingApi
