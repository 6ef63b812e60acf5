/*
 * Builds the overlay for a MIDI player from the factory type that the panel's index selects.
 * listIndexes() and createContent() read the same id list, so the position in that list is also
 * the index used for creation.
 */
#include "ui/floating_tiles/panels/MidiOverlayPanel.h"

#include "modules/midi/MidiPlayer.h"
#include "ui/widgets/MidiOverlayFactory.h"

namespace mivo
{
MidiOverlayPanel::MidiOverlayPanel(FloatingTile* parent) : PanelWithProcessorConnection(parent)
{
    const std::pair<int, juce::Colour> colours[] = {
        { bgColour, juce::Colour(0x25000000) },
        { textColour, juce::Colours::white },
        { itemColour1, juce::Colour(0xff888888) },
        { itemColour2, juce::Colour(0xff444444) },
        { itemColour3, juce::Colours::white },
    };

    for (const auto& c : colours)
    {
        // The default and the current colour start out the same.
        colourData.setDefaultColourAt(c.first, c.second);
        colourData.setColourAt(c.first, c.second);
    }
}

void MidiOverlayPanel::listConnectableModules(juce::StringArray& moduleList)
{
    listModulesOfType<MidiPlayer>(moduleList);
}

void MidiOverlayPanel::listIndexes(juce::StringArray& indexList)
{
    for (const auto& id : MidiOverlayFactory::getInstance().getIdList())
        indexList.add(id.toString());
}

juce::Component* MidiOverlayPanel::createContent(int index)
{
    auto* player = dynamic_cast<MidiPlayer*>(getProcessor());

    // Without a player there is no content; the base class accepts null.
    if (player == nullptr)
        return nullptr;

    auto& factory = MidiOverlayFactory::getInstance();
    const auto id = factory.getIdList()[index];
    // Held by the unique pointer until it is known to be a component, so an early return deletes
    // it.
    std::unique_ptr<MidiPlayerBaseType> overlay(factory.create(id, player));
    auto* c = dynamic_cast<juce::Component*>(overlay.get());

    if (c == nullptr)
        return nullptr;

    overlay->setFont(getFont());

    const std::pair<int, int> colours[] = {
        { ComponentColourIds::componentBackgroundColourId, bgColour },
        { ComponentColourIds::componentFillTopColourId, itemColour1 },
        { ComponentColourIds::componentFillBottomColourId, itemColour2 },
        { ComponentColourIds::componentTextColourId, textColour },
        { ComponentColourIds::componentOutlineColourId, itemColour3 },
    };

    for (const auto& [colourId, slot] : colours)
        c->setColour(colourId, getPanelColour(slot));

    // Ownership passes to the caller, which keeps the component in its content pointer.
    overlay.release();
    return c;
}

MidiPlayerBaseType* MidiOverlayPanel::getOverlay() const
{
    return dynamic_cast<MidiPlayerBaseType*>(getContent());
}

int MidiOverlayPanel::getFixedHeightHint() const
{
    // The height follows the view shown, so it can change with the index; without a view the base
    // class decides.
    if (auto* o = getOverlay())
        return o->getPreferredHeight();

    return PanelWithProcessorConnection::getFixedHeightHint();
}
} // namespace mivo
