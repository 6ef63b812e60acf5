#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace mivo
{
/** Shows the context menus of the bound widgets. Menus are asynchronous here (no modal loops):
    the chosen id, 0 when dismissed, arrives in onResult later. Tests install a presenter of their
    own that looks at the menu and chooses an item, so no test waits for a person. */
class ContextMenuPresenter
{
public:
    using ResultCallback = std::function<void(int chosenId)>;
    using Presenter = std::function<void(const juce::PopupMenu& menu, juce::Component& target, ResultCallback onResult)>;

    /** Opens the menu at the mouse position over the target (or hands it to the installed
        presenter). onResult is skipped when the target is gone by the time of the choice. */
    static void show(const juce::PopupMenu& menu, juce::Component& target, ResultCallback onResult);

    /** Replaces the presenter while it lives (message thread; nests). */
    struct ScopedOverride
    {
        explicit ScopedOverride(Presenter p);
        ~ScopedOverride();

    private:
        Presenter previous;
        JUCE_DECLARE_NON_COPYABLE(ScopedOverride)
    };

    /** The ids of a menu's items, sub-menus included, in order (for presenters that choose). */
    static juce::Array<int> getItemIds(const juce::PopupMenu& menu);

    /** The item with that id, sub-menus included, or null. */
    static const juce::PopupMenu::Item* findItem(const juce::PopupMenu& menu, int id);

private:
    static Presenter& current();
};
} // namespace mivo
