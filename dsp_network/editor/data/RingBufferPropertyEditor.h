#pragma once

#include "dsp_network/data/DataSlots.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace scriptnode::data::ui::pimpl
{
/** A row of combo boxes, one per ring-buffer property of a display-buffer slot that has a fixed
    set of values (sizes, channel counts, window types, switches). A choice is written into the
    slot's tree with the undo manager; the slot hands it to the ring buffer, which validates it. */
class RingBufferPropertyEditor : public juce::Component
{
public:
    /** One property: its name on the left, its values in a combo box on the right. */
    class Item : public juce::Component,
                 public juce::ComboBox::Listener
    {
    public:
        Item (data::pimpl::dynamic_base* slot, const juce::Identifier& id, const juce::StringArray& values, juce::UndoManager* um);
        ~Item() override;

        void resized() override;
        void paint (juce::Graphics& g) override;
        void comboBoxChanged (juce::ComboBox*) override;

        /** The width the label takes in the item's font. */
        int getLabelWidth() const;

        const juce::String text;
        const juce::Font font { 14.0f };
        juce::ComboBox combo;
        const juce::Identifier id;
        juce::WeakReference<data::pimpl::dynamic_base> slot;

    private:
        juce::UndoManager* undoManager = nullptr;
    };

    RingBufferPropertyEditor (data::pimpl::dynamic_base* slot, juce::UndoManager* um);

    void resized() override;

    /** The values a property of the slot's ring buffer can take; empty for a property without a
        fixed set (a range, a gamma, a decay time). */
    static juce::StringArray getValuesFor (mivo::SimpleRingBuffer& rb, const juce::Identifier& id);

    int getNumItems() const { return items.size(); }
    Item* getItem (int index) const { return items[index]; }

private:
    juce::OwnedArray<Item> items;
};
} // namespace scriptnode::data::ui::pimpl
