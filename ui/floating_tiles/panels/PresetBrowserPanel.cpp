/*
 * Wraps a preset browser as a tile panel and translates between the layout's properties and the
 * browser's options. Import reads the properties into the stored options, adds the panel's colours
 * and font, and passes the whole set to the browser. Export writes from the same stored options,
 * and a resize passes them on again. A scripted look-and-feel is attached at construction if a
 * global one exists by then, and it has to outlive the browser.
 */
#include "ui/floating_tiles/panels/PresetBrowserPanel.h"

#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"

namespace mivo
{
namespace
{
juce::var thirds()
{
    // One ratio per column for the default NumColumns of 3.
    juce::Array<juce::var> a;
    a.add(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0);
    return a;
}

juce::var zeros()
{
    juce::Array<juce::var> a;
    a.add(0, 0, 0, 0);
    return a;
}

/** Only an array replaces the stored one: layouts come from outside. */
void readArray(const juce::var& value, juce::Array<juce::var>& target)
{
    // An empty array counts too and clears the target; a void var, number or string leaves the
    // previous array in place.
    if (auto* a = value.getArray())
        target = *a;
}
} // namespace

PresetBrowserPanel::PresetBrowserPanel(FloatingTile* parent) : FloatingTileContent(parent)
{
    // The leading byte is alpha, so 0xf7 makes the black background almost opaque.
    setPanelColour(bgColour, juce::Colour(0xf7000000));
    setPanelColour(textColour, juce::Colours::white);
    setPanelColour(itemColour1, juce::Colour(0xff90ffb1));

    // Everything visible is the browser's; the panel itself takes no clicks.
    setInterceptsMouseClicks(false, true);

    auto* mc = getController();
    presetBrowser = std::make_unique<PresetBrowser>(mc, 810, 500);
    addAndMakeVisible(*presetBrowser);

    // Checked only here: a global look-and-feel that appears after construction is not picked up
    // by this panel. Without one, plaf stays null and the browser keeps its own look.
    if (mc != nullptr && ScriptingObjects::ScriptedLookAndFeel::getGlobal(mc) != nullptr)
    {
        plaf = std::make_unique<ScriptingObjects::ScriptedLookAndFeel::Laf>(mc);
        presetBrowser->setLookAndFeel(plaf.get());
    }
}

PresetBrowserPanel::~PresetBrowserPanel()
{
    // The browser uses the look-and-feel up to its end.
    presetBrowser = nullptr;
    plaf = nullptr;
}

juce::Identifier PresetBrowserPanel::getPropertyId(int index) const
{
    // Looked up by distance from ShowFolderButton, so the order must match the enum exactly: a new
    // id needs its name at the same position, or the names after it shift to the wrong properties.
    static const juce::Identifier ids[] = { "ShowFolderButton", "ShowSaveButton", "ShowNotes", "ShowEditButtons",
                                            "ShowFavoriteIcon", "ShowExpansionsAsColumn", "NumColumns",
                                            "ColumnWidthRatio", "EditButtonOffset", "ListAreaOffset",
                                            "ShowAddButton", "ShowRenameButton", "ShowDeleteButton",
                                            "ButtonsInsideBorder", "ColumnRowPadding", "SearchBarBounds",
                                            "SaveButtonBounds", "MoreButtonBounds", "FavoriteButtonBounds" };

    if (index >= ShowFolderButton && index < numPresetBrowserPropertyIds)
        return ids[index - ShowFolderButton];

    // Indexes past the end give a null identifier and don't reach the base class, which handles
    // just the common ids below ShowFolderButton.
    if (index >= numPresetBrowserPropertyIds)
        return {};

    return FloatingTileContent::getPropertyId(index);
}

juce::var PresetBrowserPanel::getDefaultValue(int index) const
{
    switch (index)
    {
        case ShowFolderButton:
        case ShowSaveButton:
        case ShowNotes:
        case ShowEditButtons:
        case ShowFavoriteIcon:
        case ShowAddButton:
        case ShowRenameButton:
        case ShowDeleteButton: return true;
        case ShowExpansionsAsColumn:
        case ButtonsInsideBorder: return false;
        case NumColumns: return 3;
        case ColumnWidthRatio: return thirds();
        case EditButtonOffset: return 10;
        case ListAreaOffset:
        case ColumnRowPadding: return zeros();
        // An empty array rather than a void var, since readArray accepts it and so clears bounds
        // set by an earlier import.
        case SearchBarBounds:
        case SaveButtonBounds:
        case MoreButtonBounds:
        case FavoriteButtonBounds: return juce::var(juce::Array<juce::var>());
        default: break;
    }

    if (index >= numPresetBrowserPropertyIds)
        return {};

    return FloatingTileContent::getDefaultValue(index);
}

juce::var PresetBrowserPanel::exportProperties() const
{
    auto object = FloatingTileContent::exportProperties();
    auto* o = object.getDynamicObject();

    // With no object to write into, the base result is returned as it is.
    if (o == nullptr)
        return object;

    // Names come from getPropertyId, so export and import can't drift apart in their keys. The
    // values are the stored options, not the browser's state.
    auto set = [&](int id, const juce::var& v) { o->setProperty(getPropertyId(id), v); };
    set(ShowSaveButton, options.showSaveButton);
    set(ShowExpansionsAsColumn, options.showExpansions);
    set(ShowFolderButton, options.showFolderButton);
    set(ShowNotes, options.showNotesLabel);
    set(ShowEditButtons, options.showEditButtons);
    set(EditButtonOffset, options.editButtonOffset);
    set(ShowAddButton, options.showAddButton);
    set(ShowRenameButton, options.showRenameButton);
    set(ShowDeleteButton, options.showDeleteButton);
    set(ShowFavoriteIcon, options.showFavoriteIcons);
    set(ButtonsInsideBorder, options.buttonsInsideBorder);
    set(NumColumns, options.numColumns);
    set(ColumnWidthRatio, options.columnWidthRatios);
    set(ListAreaOffset, options.listAreaOffset);
    set(ColumnRowPadding, options.columnRowPadding);
    set(SearchBarBounds, options.searchBarBounds);
    set(MoreButtonBounds, options.moreButtonBounds);
    set(SaveButtonBounds, options.saveButtonBounds);
    set(FavoriteButtonBounds, options.favoriteButtonBounds);
    return object;
}

void PresetBrowserPanel::importProperties(const juce::var& object)
{
    // The base import goes first, so that the panel colours and font read further down are those
    // of this layout.
    FloatingTileContent::importProperties(object);

    // A reference, not a copy: the values set here are kept for exportProperties and resized. An
    // array property that arrives as something else therefore keeps its value from before this
    // import.
    auto& o = options;
    o.showSaveButton = (bool) readProperty(object, ShowSaveButton);
    o.showFolderButton = (bool) readProperty(object, ShowFolderButton);
    o.showNotesLabel = (bool) readProperty(object, ShowNotes);
    o.showEditButtons = (bool) readProperty(object, ShowEditButtons);
    o.showAddButton = (bool) readProperty(object, ShowAddButton);
    o.showRenameButton = (bool) readProperty(object, ShowRenameButton);
    o.showDeleteButton = (bool) readProperty(object, ShowDeleteButton);
    o.buttonsInsideBorder = (bool) readProperty(object, ButtonsInsideBorder);
    o.editButtonOffset = toInt(readProperty(object, EditButtonOffset));
    o.showExpansions = (bool) readProperty(object, ShowExpansionsAsColumn);
    o.numColumns = toInt(readProperty(object, NumColumns));
    readArray(readProperty(object, ColumnWidthRatio), o.columnWidthRatios);
    readArray(readProperty(object, ListAreaOffset), o.listAreaOffset);
    readArray(readProperty(object, ColumnRowPadding), o.columnRowPadding);
    readArray(readProperty(object, SearchBarBounds), o.searchBarBounds);
    readArray(readProperty(object, FavoriteButtonBounds), o.favoriteButtonBounds);
    readArray(readProperty(object, MoreButtonBounds), o.moreButtonBounds);
    readArray(readProperty(object, SaveButtonBounds), o.saveButtonBounds);
    o.showFavoriteIcons = (bool) readProperty(object, ShowFavoriteIcon);

    // These four come from the common panel settings, which is why exportProperties doesn't list
    // them among the browser's own. itemColour1 serves as the highlight.
    o.highlightColour = getPanelColour(itemColour1);
    o.backgroundColour = getPanelColour(bgColour);
    o.textColour = getPanelColour(textColour);
    o.font = getFont();

    // Called once, after the last field is set, so the browser never receives a half-updated set.
    presetBrowser->setOptions(o);
}

void PresetBrowserPanel::resized()
{
    presetBrowser->setBounds(0, 0, getWidth(), getHeight());
    // The options are applied again after the new bounds are set, so the browser handles them at
    // its current size. Before the first import these are the initial values of the options type,
    // not those from getDefaultValue.
    presetBrowser->setOptions(options);
}
} // namespace mivo
