#pragma once

#include "ui/widgets/PopupLookAndFeel.h"

namespace mivo::test
{
/** Installed for its lifetime: answers every menu shown through showAtComponent with a fixed
    id in a later message, as a user would, and keeps what it was shown. */
struct ChoosingMenuPresenter : public PopupLookAndFeel::MenuPresenter
{
    explicit ChoosingMenuPresenter(int idToChoose) : choice(idToChoose)
    {
        previous = PopupLookAndFeel::setMenuPresenter(this);
    }

    ~ChoosingMenuPresenter() override { PopupLookAndFeel::setMenuPresenter(previous); }

    void showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                  std::function<void(int)> onResult) override
    {
        ++numShown;
        shownMenu = menu;
        target = options.getTargetComponent();
        area = options.getTargetScreenArea();
        juce::MessageManager::callAsync([onResult, c = choice] { onResult(c); });
    }

    /** The ids of the shown menu's items, sub-menus included, in order. */
    juce::Array<int> getShownIds() const
    {
        juce::Array<int> ids;
        collectIds(shownMenu, ids);
        return ids;
    }

    int choice;
    int numShown = 0;
    juce::PopupMenu shownMenu;
    juce::Component* target = nullptr;
    juce::Rectangle<int> area;
    PopupLookAndFeel::MenuPresenter* previous = nullptr;

private:
    static void collectIds(const juce::PopupMenu& m, juce::Array<int>& ids)
    {
        for (juce::PopupMenu::MenuItemIterator it(m); it.next();)
        {
            const auto& item = it.getItem();

            if (item.subMenu != nullptr)
                collectIds(*item.subMenu, ids);
            else if (item.itemID != 0)
                ids.add(item.itemID);
        }
    }
};
} // namespace mivo::test
