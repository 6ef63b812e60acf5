/*
 * Hosts a toggle list in a vertically scrolling viewport inside a floating tile and is the list's
 * listener, with subclasses handling the clicks and ticks. A global scripted look and feel, if
 * there is one, replaces the list's own.
 */
#include "ui/dialogs/settings/ToggleButtonListPanel.h"

#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace mivo
{
namespace
{
constexpr int titleOffset = 18;
}

ToggleButtonListPanel::ToggleButtonListPanel(FloatingTile* parent, const juce::StringArray& names) : FloatingTileContent(parent)
{
    setPanelColour(bgColour, juce::Colour(0xff000000));
    setPanelColour(textColour, juce::Colour(0xffffffff));

    viewport = std::make_unique<juce::Viewport>();
    addAndMakeVisible(*viewport);
    list = std::make_unique<ToggleButtonList>(names, this);
    // The false keeps ownership with the list pointer; otherwise the viewport would delete it as
    // well.
    viewport->setViewedComponent(list.get(), false);
    viewport->setScrollBarsShown(true, false);

    auto* mc = getController();

    if (mc != nullptr && ScriptingObjects::ScriptedLookAndFeel::getGlobal(mc) != nullptr)
    {
        scriptLaf = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(mc);
        viewport->setLookAndFeel(scriptLaf.get());
        list->setLookAndFeel(scriptLaf.get());
    }
}

ToggleButtonListPanel::~ToggleButtonListPanel()
{
    // No tick may reach a half-destroyed panel. Both components then drop the scripted look and
    // feel before it is deleted.
    list->stopTimer();
    list->setLookAndFeel(nullptr);
    viewport->setLookAndFeel(nullptr);
    scriptLaf.reset();
    list.reset();
    viewport.reset();
}

void ToggleButtonListPanel::resized()
{
    auto* tile = getParentTile();
    int w = getWidth(), h = getHeight(), top = 0;

    if (tile != nullptr && tile->isFolded())
    {
        w = 0;
        h = 0;
    }
    else if (tile != nullptr && tile->showsTitle())
    {
        h -= titleOffset;
        top = titleOffset;
    }

    // With a title and a height of 200, h is 182, so the viewport starts at 23 and is 172 high.
    viewport->setBounds(5, 5 + top, juce::jmax(0, w - 10), juce::jmax(0, h - 10));
    // The height stays as the entries set it, so a long list scrolls.
    list->setBounds(list->getX(), list->getY(), juce::jmax(0, w - viewport->getScrollBarThickness() - 5), list->getHeight());
    list->setColourAndFont(getPanelColour(textColour), getFont());
}
} // namespace mivo
