#pragma once

#include "dsp_network/routing/GlobalRoutingIcons.h"
#include "ui/widgets/MivoShapeButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode::routing
{
/** "Global Routing Viewer": the cables and signal slots of one routing manager, one row per slot
    with its connection count (and a cable's live value). The rows follow the manager's slot
    broadcaster; the values are read again on every repaint. */
class GlobalRoutingManager::DebugComponent : public juce::Component,
                                             public GlobalRoutingManager::EditorBase,
                                             private juce::Timer,
                                             private juce::AsyncUpdater
{
public:
    /** One slot's row: a ring in the slot's colour, its id and connection count, and a "goto"
        button at the right end. */
    class Item : public juce::Component
    {
    public:
        Item (SlotBase::Ptr s);

        void resized() override;

        /** The part both kinds of row draw: the coloured ring and dot and the text. */
        void paintCommon (juce::Graphics& g);

        /** The slot id, a blank and the connection count in words. */
        juce::String getText() const;

        /** The number of live connections of the slot (receivers and sender for a signal). */
        int getNumConnections() const;

        SlotBase::Ptr slot;
        RoutingIcons factory;
        mivo::MivoShapeButton gotoButton;
    };

    class CableItem : public Item
    {
    public:
        using Item::Item;

        /** The outline of the value bar in a row of this size (empty when there is no room). */
        static juce::Rectangle<float> getValueBarArea (float width, float height);
        /** The filled part inside the bar for a value (0..1): a dot of the inner height at 0. */
        static juce::Rectangle<float> getValueFillArea (juce::Rectangle<float> bar, double value);

        void paint (juce::Graphics& g) override;
    };

    class SignalItem : public Item
    {
    public:
        using Item::Item;
        void paint (juce::Graphics& g) override;
    };

    explicit DebugComponent (mivo::MainController* mc);
    explicit DebugComponent (GlobalRoutingManager::Ptr manager);
    ~DebugComponent() override;

    /** "(no connection)", "(1 connection)" or "(n connections)". */
    static juce::String getConnectionText (int numConnections);

    /** One line per row, cables first: "Cable c: 0.50 -> target, target" or "Signal s -> target". */
    juce::StringArray getItemTexts() const;

    /** Replaces the rows of one kind by one row per id and lays them out again. */
    void rebuildItems (SlotBase::SlotType type, const juce::StringArray& ids);

    int getNumCableItems() const noexcept { return cableItems.size(); }
    int getNumSignalItems() const noexcept { return signalItems.size(); }
    CableItem* getCableItem (int index) const { return cableItems[index]; }
    SignalItem* getSignalItem (int index) const { return signalItems[index]; }

    juce::Rectangle<float> getCableTitleArea() const noexcept { return cableTitleArea; }
    juce::Rectangle<float> getSignalTitleArea() const noexcept { return signalTitleArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override { repaint(); }
    void handleAsyncUpdate() override;

    juce::OwnedArray<SignalItem> signalItems;
    juce::OwnedArray<CableItem> cableItems;
    juce::Rectangle<float> cableTitleArea, signalTitleArea;

    // The lists the rows were made from. The broadcaster keeps one last value for both kinds, so
    // two threads announcing at once may deliver one kind's list twice and the other's never:
    // every announcement only asks for a look, and the message thread reads both lists from the
    // manager and rebuilds the kinds that changed.
    juce::StringArray cableIds, signalIds;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DebugComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugComponent)
};
} // namespace scriptnode::routing
