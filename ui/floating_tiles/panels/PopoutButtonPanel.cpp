/*
 * A click on the panel's single button builds a new tile from the stored layout data and hands it
 * to the parent tile, which shows it in the root popup. The layout and popup size come from
 * importProperties and are only used at the click, so an import affects the next popup, not one
 * already open. The button's own area follows the parent tile's folded and title state.
 */
#include "ui/floating_tiles/panels/PopoutButtonPanel.h"

#include "toolkit/identifiers/IdentifierTable.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace mivo
{
PopoutButtonPanel::PopoutButtonPanel(FloatingTile* parent) : FloatingTileContent(parent)
{
    button.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    button.setLookAndFeel(&lookAndFeel);
    button.addListener(this);
    button.setButtonText("Popout Button");
    addAndMakeVisible(button);
}

PopoutButtonPanel::~PopoutButtonPanel()
{
    // Clears the button's pointer to the lookAndFeel member before either of them is destroyed.
    button.setLookAndFeel(nullptr);
}

const juce::Identifier& PopoutButtonPanel::getPanelId()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("PopupButton");
    return id;
}

juce::Identifier PopoutButtonPanel::getPropertyId(int index) const
{
    switch (index)
    {
        case ButtonText: return "ButtonText";
        case Width: return "Width";
        case Height: return "Height";
        case PopoutData: return "PopoutData";
        default: return FloatingTileContent::getPropertyId(index);
    }
}

juce::var PopoutButtonPanel::getDefaultValue(int index) const
{
    switch (index)
    {
        case ButtonText: return "Popout Button";
        case Width: return 300;
        case Height: return 300;
        case PopoutData: return {};
        default: return FloatingTileContent::getDefaultValue(index);
    }
}

juce::var PopoutButtonPanel::exportProperties() const
{
    auto object = FloatingTileContent::exportProperties();
    writeProperty(object, ButtonText, button.getButtonText(), {});
    writeProperty(object, PopoutData, popoutData, {});
    writeProperty(object, Width, width, {});
    writeProperty(object, Height, height, {});
    return object;
}

void PopoutButtonPanel::importProperties(const juce::var& object)
{
    FloatingTileContent::importProperties(object);
    button.setButtonText(readProperty(object, ButtonText).toString());
    popoutData = readProperty(object, PopoutData);
    // Sizes come from outside: keep them to what a popup can show.
    width = juce::jlimit(0, 8192, toInt(readProperty(object, Width)));
    // Both sizes are clamped alike: -5 becomes 0 and 10000 becomes 8192.
    height = juce::jlimit(0, 8192, toInt(readProperty(object, Height)));
}

void PopoutButtonPanel::buttonClicked(juce::Button* b)
{
    auto* parent = getParentTile();

    if (b != &button || parent == nullptr)
        return;

    // The new tile has no parent tile and takes only the controller from this one. Size and name
    // are set first, because the move gives up ownership. The popup point is the middle of the
    // button's lower edge: a 100 by 30 button gives (50, 30).
    auto tile = std::make_unique<FloatingTile>(parent->getController(), nullptr, popoutData);
    tile->setSize(width, height);
    tile->setName(tile->getLayoutData().getLayoutId().toString());
    parent->showComponentInRootPopup(std::move(tile), &button, { button.getWidth() / 2, button.getHeight() });
}

void PopoutButtonPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}

void PopoutButtonPanel::resized()
{
    // The area is taken from the tile, not from the panel's own bounds. A folded tile leaves the
    // button empty, and a shown title takes titleHeight off the top. Without a tile the button
    // keeps its former bounds.
    auto* tile = getParentTile();

    if (tile == nullptr)
        return;

    if (tile->isFolded())
        button.setBounds({});
    else if (tile->showsTitle())
        button.setBounds(0, FloatingTile::titleHeight, tile->getWidth(), tile->getHeight() - FloatingTile::titleHeight);
    else
        button.setBounds(0, 0, tile->getWidth(), tile->getHeight());
}
} // namespace mivo
