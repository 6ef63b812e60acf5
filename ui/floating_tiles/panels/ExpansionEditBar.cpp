/*
 * Builds a strip of three buttons and a selector that stays in step with the expansion handler. A
 * choice in the selector goes to the handler as a name, and the handler's listener callbacks bring
 * list and selection changes back. Updates from that side are made without notification, so they
 * don't loop back as user choices. The buttons create an expansion from a chosen folder or open a
 * popup in the root tile.
 */
#include "ui/floating_tiles/panels/ExpansionEditBar.h"

#include "controller/MainController.h"
#include "ui/dialogs/ExpansionEditPopup.h"
#include "ui/dialogs/ExpansionHandlerPopup.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"

namespace mivo
{
ExpansionEditBar::ExpansionEditBar(FloatingTile* parent) : FloatingTileContent(parent)
{
    // The order matters to resized(), which addresses the buttons by position, and the names
    // matter to buttonClicked() and to the icon lookup. Renaming or reordering an entry means
    // changing those as well.
    const struct { const char* name; const char* tooltip; } buttonInfo[] = {
        { "New", "Create a new expansion pack folder" },
        { "Edit", "Edit the current expansion" },
        { "Rebuild", "Refresh the expansion pack data" },
    };

    for (const auto& info : buttonInfo)
    {
        auto* b = buttons.add(new MivoShapeButton(info.name, this, factory));
        b->setTooltip(info.tooltip);
        addAndMakeVisible(b);
    }

    expansionSelector = std::make_unique<juce::ComboBox>("Expansion Selector");
    expansionSelector->setTextWhenNothingSelected("Select Expansion");
    expansionSelector->setTextWhenNoChoicesAvailable("No Expansions available");
    GlobalMivoLookAndFeel::setDefaultColours(*expansionSelector);
    expansionSelector->addListener(this);
    addAndMakeVisible(*expansionSelector);

    // Needs the selector to exist already, since it clears and refills it.
    refreshExpansionList();

    if (auto* h = getHandler())
        h->addListener(this);
}

ExpansionEditBar::~ExpansionEditBar()
{
    // Unregisters before the selector goes, because the listener callbacks dereference it.
    if (auto* h = getHandler())
        h->removeListener(this);

    expansionSelector = nullptr;
    buttons.clear();
}

ExpansionHandler* ExpansionEditBar::getHandler() const
{
    auto* mc = getController();
    // May be null, so each caller in this class checks the result.
    return mc != nullptr ? mc->getExpansionHandlerIfCreated() : nullptr;
}

juce::Button* ExpansionEditBar::getButton(const juce::String& name) const
{
    for (auto* b : buttons)
        if (b->getName() == name)
            return b;

    return nullptr;
}

void ExpansionEditBar::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff333333));
}

void ExpansionEditBar::resized()
{
    const auto H = getHeight();
    // With a 300 by 28 bar, the area is 294 by 22 at (3, 3). "New" takes x 3 to 31, "Edit" 269 to
    // 297 and "Rebuild" 241 to 269. After a 15 pixel gap on both sides the selector has 46 to 226
    // left. The jmin() and jmax() calls keep sizes from going negative in a narrow bar.
    juce::Rectangle<int> area(3, 3, juce::jmax(getWidth() - 6, 0), juce::jmax(H - 6, 0));

    buttons[0]->setBounds(area.removeFromLeft(juce::jmin(H, area.getWidth())));
    area.removeFromLeft(juce::jmin(15, area.getWidth()));
    buttons[1]->setBounds(area.removeFromRight(juce::jmin(H, area.getWidth())));
    buttons[2]->setBounds(area.removeFromRight(juce::jmin(H, area.getWidth())));
    area.removeFromRight(juce::jmin(15, area.getWidth()));

    // Grows the selector by one pixel on each side, so in that example it starts at x 45 and is
    // 182 wide.
    expansionSelector->setBounds(area.getX() - 1, area.getY() - 1, juce::jmax(0, area.getWidth() + 2),
                                 juce::jmax(0, area.getHeight() + 2));
}

void ExpansionEditBar::showPopup(std::unique_ptr<juce::Component> popup, juce::Button* b)
{
    // The popup points 20 pixels below the button's centre, in this bar's coordinates. Without a
    // parent tile it is simply destroyed along with the parameter.
    if (auto* tile = getParentTile())
        tile->showComponentInRootPopup(std::move(popup), this, getLocalArea(b, b->getLocalBounds()).getCentre().translated(0, 20));
}

void ExpansionEditBar::buttonClicked(juce::Button* b)
{
    auto* h = getHandler();

    if (b->getName() == "New")
    {
        // Held in a member because launchAsync() returns at once and the chooser must live until
        // the dialog closes.
        chooser = std::make_unique<juce::FileChooser>("Create new Expansion", h != nullptr ? h->getExpansionFolder() : juce::File());
        // The bar can be deleted while the dialog is open; the safe pointer then turns null and
        // the callback does nothing. A cancelled dialog yields an empty File and is ignored as
        // well.
        juce::Component::SafePointer<ExpansionEditBar> safe(this);
        chooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                             [safe](const juce::FileChooser& fc)
                             {
                                 if (safe != nullptr && fc.getResult() != juce::File())
                                     safe->createNewExpansion(fc.getResult());
                             });
    }
    else if (b->getName() == "Edit")
    {
        auto popup = std::make_unique<ExpansionEditPopup>(getController());
        popup->rebuild();
        showPopup(std::move(popup), b);
    }
    else if (b->getName() == "Rebuild")
    {
        auto popup = std::make_unique<ExpansionHandlerPopup>(getController());
        popup->rebuild();
        showPopup(std::move(popup), b);
    }
}

void ExpansionEditBar::createNewExpansion(const juce::File& folder)
{
    if (auto* h = getHandler())
    {
        h->addNewExpansion(folder);
        refreshExpansionList();
    }
}

void ExpansionEditBar::comboBoxChanged(juce::ComboBox*)
{
    if (auto* h = getHandler())
    {
        // "No expansion" is a label of this selector and not an expansion's name, so it reaches
        // the handler as an empty string.
        const auto text = expansionSelector->getText();
        h->setCurrentExpansion(text == "No expansion" ? juce::String() : text);
    }
}

void ExpansionEditBar::currentExpansionChanged(Expansion* e)
{
    const auto text = e != nullptr ? e->getName() : juce::String("No expansion");

    // Matches by the visible text, since the handler reports an expansion and not a selector id.
    for (int i = 0; i < expansionSelector->getNumItems(); ++i)
        if (expansionSelector->getItemText(i) == text)
        {
            expansionSelector->setSelectedItemIndex(i, juce::dontSendNotification);
            return;
        }

    // A name that isn't in the list is still shown, as plain text without a selected item.
    expansionSelector->setText(text, juce::dontSendNotification);
}

void ExpansionEditBar::refreshExpansionList()
{
    expansionSelector->clear(juce::dontSendNotification);
    expansionSelector->addItem("No expansion", noExpansionId);

    if (auto* h = getHandler())
    {
        const auto names = h->getListOfExpansionNames();

        // getArray() gives null when the value is no array, which leaves only the "No expansion"
        // entry. Ids follow the array position, plus one because JUCE reserves 0 for no selection.
        // Blank names are skipped without closing the gap: "A", "", "C" get the ids 1 and 3.
        if (auto* list = names.getArray())
            for (int i = 0; i < list->size(); ++i)
                if (const auto name = list->getReference(i).toString(); name.isNotEmpty())
                    expansionSelector->addItem(name, i + 1);
    }
}
} // namespace mivo
