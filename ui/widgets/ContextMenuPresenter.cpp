/*
 * Opens a popup menu at the mouse, or passes it to a replaceable function held in one process-wide
 * slot. show() wraps the result callback first, so both routes drop the result once the target is
 * deleted. ScopedOverride swaps the slot on construction and puts the old value back on
 * destruction, so nested overrides must end in reverse order of creation.
 */
#include "ui/widgets/ContextMenuPresenter.h"

namespace mivo
{
ContextMenuPresenter::Presenter& ContextMenuPresenter::current()
{
    static Presenter presenter;
    return presenter;
}

void ContextMenuPresenter::show(const juce::PopupMenu& menu, juce::Component& target, ResultCallback onResult)
{
    juce::Component::SafePointer<juce::Component> safeTarget(&target);

    auto guarded = [safeTarget, f = std::move(onResult)](int result) {
        if (safeTarget != nullptr && f)
            f(result);
    };

    if (auto& p = current())
    {
        p(menu, target, std::move(guarded));
        return;
    }

    // Opened at the mouse, not aligned to the widget, scaled like it.
    auto options = juce::PopupMenu::Options()
                       .withTargetComponent(&target)
                       .withTargetScreenArea(juce::Rectangle<int>().withPosition(juce::Desktop::getMousePosition()));
    // showMenuAsync() is not const, so it runs on a copy of the caller's menu.
    juce::PopupMenu shown(menu);
    shown.showMenuAsync(options, std::move(guarded));
}

ContextMenuPresenter::ScopedOverride::ScopedOverride(Presenter p) : previous(std::move(current()))
{
    current() = std::move(p);
}

ContextMenuPresenter::ScopedOverride::~ScopedOverride()
{
    current() = std::move(previous);
}

juce::Array<int> ContextMenuPresenter::getItemIds(const juce::PopupMenu& menu)
{
    juce::Array<int> ids;

    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (auto& item = it.getItem(); item.itemID != 0)
            ids.add(item.itemID);

    return ids;
}

const juce::PopupMenu::Item* ContextMenuPresenter::findItem(const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID == id)
            return &it.getItem();

    // A non-null result points into the menu and lasts no longer than its items do.
    return nullptr;
}
} // namespace mivo
