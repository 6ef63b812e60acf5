/*
 * Checks how a factory's allowed types and a nested type menu turn into JUCE popup menus. Each
 * test fills a menu, flattens it into one string with a recursive helper and compares that string,
 * so ids, order, nesting and item flags are checked together.
 */
#include "ui/widgets/FactoryTypePopupMenu.h"

#include <gtest/gtest.h>

namespace
{
using mivo::FactoryType;
using mivo::FactoryTypeMenu;

struct ListFactory : public FactoryType
{
    ListFactory() : FactoryType(nullptr)
    {
        typeNames.add({ "A", "Alpha" });
        typeNames.add({ "B", "Beta" });
        typeNames.add({ "C", "Gamma" });
    }

    mivo::Processor* createProcessor(int, const juce::String&) override { return nullptr; }
};

struct NoBeta : public FactoryType::Constrainer
{
    bool allowType(const juce::Identifier& type) override { return type != juce::Identifier("B"); }
    juce::String getDescription() const override { return "no beta"; }
};

juce::String describe(const juce::PopupMenu& m)
{
    juce::StringArray parts;
    juce::PopupMenu::MenuItemIterator it(m);

    while (it.next())
    {
        const auto& item = it.getItem();

        // A sub-menu entry is written by name and bracketed contents, without its id; plain items
        // get "(off)" and "(on)" only when disabled or ticked.
        if (item.subMenu != nullptr)
            parts.add(item.text + "[" + describe(*item.subMenu) + "]");
        else
            parts.add(juce::String(item.itemID) + ":" + item.text + (item.isEnabled ? "" : "(off)") + (item.isTicked ? "(on)" : ""));
    }

    return parts.joinIntoString(",");
}
} // namespace

TEST(FactoryTypePopupMenu, AllowedTypesBecomeEnabledItemsFromTheStartId)
{
    ListFactory f;
    juce::PopupMenu m;
    EXPECT_EQ(mivo::fillPopupMenu(f, m, 10), 13);
    EXPECT_EQ(describe(m), "10:Alpha,11:Beta,12:Gamma");

    NoBeta c;
    f.setConstrainer(&c, false);
    juce::PopupMenu constrained;
    // A refused type uses up no id: Gamma moves from third place to id 2, and the next free id
    // returned is 3 rather than 4.
    EXPECT_EQ(mivo::fillPopupMenu(f, constrained, 1), 3);
    EXPECT_EQ(describe(constrained), "1:Alpha,2:Gamma");
}

TEST(FactoryTypePopupMenu, SubMenusKeepTheirPlaceAndNesting)
{
    FactoryTypeMenu inner, middle, top;
    inner.addItem(5, "Deep");
    middle.addItem(3, "Mid");
    // Built from the inside out, since each menu is moved into its parent and must be complete by
    // then.
    middle.addSubMenu("Inner", std::move(inner));
    top.addItem(1, "First");
    top.addSubMenu("Middle", std::move(middle));
    top.addItem(7, "Last");

    juce::PopupMenu m;
    mivo::addToPopupMenu(top, m);
    EXPECT_EQ(describe(m), "1:First,Middle[3:Mid,Inner[5:Deep]],7:Last");

    juce::PopupMenu empty;
    mivo::addToPopupMenu(FactoryTypeMenu(), empty);
    EXPECT_EQ(empty.getNumItems(), 0);
}
