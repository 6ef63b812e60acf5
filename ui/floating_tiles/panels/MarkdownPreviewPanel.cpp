/*
 * Hosts the markdown preview in a tile and translates layout properties into its options, style
 * and start page. importProperties fills the members and styleData, then calls initPreview, which
 * creates the preview if a controller and a documentation holder exist. Until then the size and
 * visibility callbacks return early, so initPreview calls both itself once the preview is there.
 * The server address takes a separate way: visibilityChanged checks it and stores it in the shared
 * documentation holder.
 */
#include "ui/floating_tiles/panels/MarkdownPreviewPanel.h"

#include "controller/MainController.h"
#include "markdown/browser/MarkdownDatabaseTreeview.h"
#include "markdown/browser/MarkdownPreview.h"
#include "markdown/database/ProjectDocDatabaseHolder.h"
#include "ui/dialogs/MivoMarkdownPreview.h"
#include "ui/floating_tiles/FloatingTile.h"

namespace mivo
{
MarkdownPreviewPanel::MarkdownPreviewPanel(FloatingTile* parent) : FloatingTileContent(parent)
{
    setPanelColour(bgColour, juce::Colours::transparentBlack);
    setPanelColour(textColour, juce::Colours::white);
    setPanelColour(itemColour1, juce::Colour(0xff90ffb1));
    setPanelColour(itemColour2, juce::Colour(0xff708090));
    setPanelColour(itemColour3, juce::Colour(0xff222222));
}

MarkdownPreviewPanel::~MarkdownPreviewPanel()
{
    preview = nullptr;
}

// Editing tools are on in every combination. The top bar is added as soon as search or the back
// buttons need it: with only the table of contents shown, the result is editTools plus
// tableOfContents.
juce::uint32 MarkdownPreviewPanel::getViewOptions() const
{
    using V = MarkdownPreview::ViewOptions;
    juce::uint32 o = (juce::uint32) V::editTools;

    if (showSearch || showBack)
        o |= (juce::uint32) V::topbar;

    if (showSearch)
        o |= (juce::uint32) V::search;

    if (showBack)
        o |= (juce::uint32) V::backForward;

    if (showToc)
        o |= (juce::uint32) V::tableOfContents;

    return o;
}

void MarkdownPreviewPanel::importProperties(const juce::var& object)
{
    // The base import runs first, so that the getFont and getPanelColour calls below see whatever
    // it changes.
    FloatingTileContent::importProperties(object);

    serverUpdateURL = readProperty(object, ServerUpdateURL).toString();
    showSearch = (bool) readProperty(object, ShowSearch);
    showBack = (bool) readProperty(object, ShowBack);
    showToc = (bool) readProperty(object, ShowToc);
    startURL = readProperty(object, StartURL).toString();
    customContent = readProperty(object, CustomContent).toString();
    boldFontName = readProperty(object, BoldFontName).toString();
    fixTocWidth = toInt(readProperty(object, FixTocWidth));

    const auto font = getFont();
    styleData.font = font;
    styleData.fontSize = font.getHeight();
    // Cleared on each import, so that a bold font from an earlier layout does not stay in use when
    // the new one names none.
    styleData.useSpecialBoldFont = false;

    if (boldFontName.isNotEmpty())
    {
        // Without a controller the font cannot be looked up, and the flag stays off.
        if (auto* mc = getController())
        {
            styleData.boldFont = mc->getFontByName(boldFontName, font.getHeight());
            styleData.useSpecialBoldFont = true;
        }
    }

    styleData.bgColour = getPanelColour(bgColour);
    styleData.textColour = getPanelColour(textColour);
    styleData.headlineColour = getPanelColour(itemColour1);
    styleData.linkColour = getPanelColour(itemColour2);

    // A later import still updates the members, and exportProperties writes those new values, but
    // an existing preview does not receive them.
    initPreview();
}

void MarkdownPreviewPanel::initPreview()
{
    if (preview != nullptr)
        return;

    auto* mc = getController();
    auto* holder = mc != nullptr ? mc->getDocumentationHolder() : nullptr;

    // Nothing is remembered about the failed attempt: the next import simply tries again.
    if (holder == nullptr)
        return;

    // The engine's preview: it registers itself as the controller's current one, so markdown
    // editors connect to it, and it can switch editing on.
    preview = std::make_unique<MivoMarkdownPreview>(mc, *holder);
    addAndMakeVisible(*preview);
    preview->setViewOptions(getViewOptions());

    // The table of contents may be absent, so its width is set only if the preview has one.
    if (preview->toc != nullptr)
        preview->toc->fixWidth = fixTocWidth;

    preview->setStyleData(styleData);

    // The layout's server address is kept for the documentation tools; showing a page never
    // contacts it.
    if (customContent.isNotEmpty())
        preview->setNewText(customContent, true);
    else
        preview->renderer.gotoLink(MarkdownLinkRecord(holder->getDatabaseRootDirectory(), startURL));

    // The panel may have become visible and got its size before the preview existed. Both
    // callbacks returned early then, and neither has to come again, so they are run by hand.
    visibilityChanged();
    resized();
}

void MarkdownPreviewPanel::visibilityChanged()
{
    // A hidden panel leaves the holder's address alone. Panels of one controller write to the same
    // holder, so the last one to get past these checks decides.
    if (preview == nullptr || ! isVisible())
        return;

    // Only stored as the address the documentation updater asks; nothing is contacted here.
    // A layout names a web server or nothing: no other scheme, no address without a host.
    const juce::URL url(serverUpdateURL);
    const auto scheme = url.getScheme();

    if (! url.isWellFormed() || (scheme != "http" && scheme != "https") || url.getDomain().isEmpty())
        return;

    if (auto* mc = getController())
        if (auto* holder = mc->getDocumentationHolder())
            holder->baseURL = url;
}

void MarkdownPreviewPanel::paint(juce::Graphics& g)
{
    g.fillAll(getPanelColour(bgColour));
}

void MarkdownPreviewPanel::resized()
{
    if (preview == nullptr)
        return;

    // Without a parent tile there is no title bar to avoid, and the preview fills the panel.
    auto* tile = getParentTile();

    // The panel covers the whole tile: the preview keeps clear of the title bar.
    preview->setBounds(tile != nullptr ? tile->getContentBounds() : getLocalBounds());
}

// A property takes part in several places that must agree: the enum, the import, this export,
// getDefaultValue and getPropertyId. A new one needs an entry in each.
juce::var MarkdownPreviewPanel::exportProperties() const
{
    auto obj = FloatingTileContent::exportProperties();
    writeProperty(obj, ShowToc, showToc, getDefaultValue(ShowToc));
    writeProperty(obj, ShowSearch, showSearch, getDefaultValue(ShowSearch));
    writeProperty(obj, ShowBack, showBack, getDefaultValue(ShowBack));
    writeProperty(obj, BoldFontName, boldFontName, getDefaultValue(BoldFontName));
    writeProperty(obj, FixTocWidth, fixTocWidth, getDefaultValue(FixTocWidth));
    writeProperty(obj, StartURL, startURL, getDefaultValue(StartURL));
    writeProperty(obj, ServerUpdateURL, serverUpdateURL, getDefaultValue(ServerUpdateURL));
    writeProperty(obj, CustomContent, customContent, getDefaultValue(CustomContent));
    return obj;
}

// These values equal the member initialisers in the class, so a panel that never imported anything
// exports the defaults. Change both together.
juce::var MarkdownPreviewPanel::getDefaultValue(int index) const
{
    switch (index)
    {
        case ShowToc:
        case ShowSearch:
        case ShowBack: return true;
        case BoldFontName: return juce::String();
        case FixTocWidth: return -1;
        case StartURL: return "/";
        case ServerUpdateURL: return juce::String();
        case CustomContent: return juce::String();
        // The panel's own indexes start at the base class's numPropertyIds, so lower ones belong
        // to the base.
        default: return FloatingTileContent::getDefaultValue(index);
    }
}

// The names are the keys of the exported object; renaming one means that layouts saved under the
// old key no longer supply that value.
juce::Identifier MarkdownPreviewPanel::getPropertyId(int index) const
{
    switch (index)
    {
        case ShowToc: return "ShowToc";
        case ShowSearch: return "ShowSearch";
        case ShowBack: return "ShowBack";
        case BoldFontName: return "BoldFontName";
        case FixTocWidth: return "FixTocWidth";
        case StartURL: return "StartURL";
        case ServerUpdateURL: return "ServerUpdateURL";
        case CustomContent: return "CustomContent";
        default: return FloatingTileContent::getPropertyId(index);
    }
}
} // namespace mivo
