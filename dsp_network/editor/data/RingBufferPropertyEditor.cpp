/*
 * Fills the row by asking getValuesFor() about the identifiers of the slot's first ring buffer and
 * making an Item where it returns values. From then on an Item works alone: its combo box shows
 * the current value, and a choice goes straight into the slot's tree through a weak reference.
 * Without a slot or ring buffer the row stays empty and unsized.
 */
#include "dsp_network/editor/data/RingBufferPropertyEditor.h"

#include "toolkit/dsp/FFTHelpers.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace scriptnode::data::ui::pimpl
{
RingBufferPropertyEditor::Item::Item (data::pimpl::dynamic_base* s, const juce::Identifier& propertyId, const juce::StringArray& values,
                                      juce::UndoManager* um)
    : text (propertyId.toString()), id (propertyId), slot (s), undoManager (um)
{
    combo.addItemList (values, 1);

    if (auto* rb = s != nullptr ? s->getDisplayBuffer (0) : nullptr)
        combo.setText (rb->getProperty (id).toString(), juce::dontSendNotification);

    // Attached only after the current value is shown, so filling the box cannot write back into
    // the tree.
    combo.addListener (this);
    addAndMakeVisible (combo);
}

RingBufferPropertyEditor::Item::~Item()
{
    combo.removeListener (this);
}

int RingBufferPropertyEditor::Item::getLabelWidth() const
{
    return juce::jmin (getWidth(), font.getStringWidth (text) + 10);
}

void RingBufferPropertyEditor::Item::resized()
{
    const int labelWidth = getLabelWidth();
    // The box keeps a one pixel border: in an item 200 wide with a label of 80 it starts at 81 and
    // is 118 wide.
    combo.setBounds (labelWidth + 1, 1, juce::jmax (0, getWidth() - labelWidth - 2), juce::jmax (0, getHeight() - 2));
}

void RingBufferPropertyEditor::Item::paint (juce::Graphics& g)
{
    g.setFont (font);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.drawText (text, juce::Rectangle<int> (0, 0, getLabelWidth(), getHeight()), juce::Justification::centred, true);
}

void RingBufferPropertyEditor::Item::comboBoxChanged (juce::ComboBox*)
{
    if (auto* s = slot.get())
        s->getSlotTree().setProperty (id, combo.getText(), undoManager);
}

juce::StringArray RingBufferPropertyEditor::getValuesFor (mivo::SimpleRingBuffer& rb, const juce::Identifier& id)
{
    juce::StringArray values;
    auto props = rb.getPropertyObject();

    if (props == nullptr)
        return values;

    // Sizes and channel counts: the candidates the buffer's property object accepts unchanged.
    auto addValid = [&] (std::initializer_list<int> candidates)
    {
        for (int v : candidates)
        {
            // The check gets a copy, so the list receives the candidate itself even if the call
            // alters its argument.
            int copy = v;

            if (props->validateInt (id, copy))
                values.add (juce::String (v));
        }
    };

    if (id == MIVO_STATIC_ID("BufferLength"))
        addValid ({ 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072 });
    else if (id == MIVO_STATIC_ID("NumChannels"))
        addValid ({ 1, 2, 4, 8, 16 });
    else if (id == MIVO_STATIC_ID("WindowType"))
    {
        for (int w : mivo::getAvailableWindowTypes())
            values.add (mivo::getWindowTypeName (w));
    }
    else if (rb.getProperty (id).isBool())
        values.addArray ({ "true", "false" });

    return values;
}

RingBufferPropertyEditor::RingBufferPropertyEditor (data::pimpl::dynamic_base* slot, juce::UndoManager* um)
{
    auto* rb = slot != nullptr ? slot->getDisplayBuffer (0) : nullptr;

    if (rb == nullptr)
        return;

    for (const auto& id : rb->getIdentifiers())
    {
        const auto values = getValuesFor (*rb, id);

        if (values.isEmpty())
            continue;

        auto* item = items.add (new Item (slot, id, values, um));
        // Room for the label (text plus 10) and 90 pixels of combo box; resized() reads this width
        // when it places the items.
        item->setSize (item->font.getStringWidth (id.toString()) + 10 + 90, 24);
        addAndMakeVisible (item);
    }

    // Comes last, so that the resized() it triggers already finds the items.
    setSize (256, 24);
}

void RingBufferPropertyEditor::resized()
{
    auto b = getLocalBounds();

    for (auto* item : items)
        item->setBounds (b.removeFromLeft (juce::jmin (item->getWidth(), b.getWidth())));
}
} // namespace scriptnode::data::ui::pimpl
