/*
 * Holds what every panel has in common, its title, style object, font and five colours, and
 * carries it to and from the var object of a layout. Import and export pass the colours on to
 * ColourHolder, which stores only those that differ from their defaults, and the layout part to
 * the tile that holds the panel. That tile is reached through getParentTile, which answers null
 * once the tile is gone, so each use of the tile or its controller checks first.
 */
#include "ui/floating_tiles/FloatingTileContent.h"

#include "controller/MainController.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContainer.h"

namespace mivo
{
namespace
{
// The order of the keys must match ColourSlot, since the slot number is the array index. An index
// outside 0 to 4 gets the null identifier, a static as well, so that a reference can be returned.
const juce::Identifier& colourKey(int index)
{
    static const juce::Identifier keys[] = { "bgColour", "textColour", "itemColour1", "itemColour2", "itemColour3" };
    static const juce::Identifier none;
    return juce::isPositiveAndBelow(index, (int) FloatingTileContent::numColourIds) ? keys[index] : none;
}
} // namespace

FloatingTileContent::ColourHolder::ColourHolder()
{
    // Colours and defaults start equal, so a new holder exports an empty object.
    for (int i = 0; i < numColourIds; ++i)
        colours[i] = defaultColours[i] = (i == itemColour3 ? 0x99FFFFFFu : 0u);
}

juce::String FloatingTileContent::ColourHolder::toHexText(juce::uint32 argb)
{
    // Leading zeros are not written, so 0x00123456 gives "123456". Without a letter parseColour
    // would take that for decimal, hence "0x123456"; 0x99FFFFFF gives "99ffffff" and needs no
    // prefix.
    const auto text = juce::String::toHexString((juce::int64) argb).toLowerCase();
    return text.containsAnyOf("abcdef") ? text : "0x" + text;
}

bool FloatingTileContent::ColourHolder::parseColour(const juce::var& value, juce::uint32& result)
{
    if (value.isString())
    {
        const auto text = value.toString();

        if (text.containsAnyOf("ABCDEFabcdefx"))
        {
            juce::uint64 v = 0;

            // In "0x10" the x is skipped and the digits 0, 1, 0 give 16. Digits beyond the
            // sixteenth push the first ones out of the 64 bits, and only the low 32 bits are kept.
            for (auto c : text)
                if (juce::CharacterFunctions::getHexDigitValue(c) >= 0)
                    v = (v << 4) | (juce::uint64) juce::CharacterFunctions::getHexDigitValue(c);

            result = (juce::uint32) (v & 0xffffffffu);
        }
        else
        {
            // Read through 64 bits because opaque colours exceed the int range: "4294967295"
            // becomes 0xFFFFFFFF, and "-1" wraps to the same value.
            result = (juce::uint32) ((juce::uint64) text.getLargeIntValue() & 0xffffffffu);
        }

        return true;
    }

    if (value.isInt64())
    {
        result = (juce::uint32) ((juce::uint64) (juce::int64) value & 0xffffffffu);
        return true;
    }

    return false;
}

juce::var FloatingTileContent::ColourHolder::exportProperties() const
{
    juce::var object(new juce::DynamicObject());

    // Colours are compared with the present defaults, so changing a default also changes what is
    // exported.
    for (int i = 0; i < numColourIds; ++i)
        if (colours[i] != defaultColours[i])
            object.getDynamicObject()->setProperty(colourKey(i), toHexText(colours[i]));

    return object;
}

void FloatingTileContent::ColourHolder::importProperties(const juce::var& object)
{
    auto* o = object.getDynamicObject();

    for (int i = 0; i < numColourIds; ++i)
    {
        // A missing colour takes its default straight away, not through its hex text.
        const auto* v = o != nullptr ? o->getProperties().getVarPointer(colourKey(i)) : nullptr;
        juce::uint32 c = 0;

        // A value that parseColour refuses leaves the slot as it was; only a missing key, or an
        // object that is none, brings back the default.
        if (v == nullptr)
            colours[i] = defaultColours[i];
        else if (parseColour(*v, c))
            colours[i] = c;
    }
}

juce::var FloatingTileContent::ColourHolder::getDefaultValue(int index) const
{
    if (juce::isPositiveAndBelow(index, (int) numColourIds))
        return toHexText(defaultColours[index]);

    return {};
}

juce::Identifier FloatingTileContent::ColourHolder::getPropertyId(int index) const
{
    return colourKey(index);
}

void FloatingTileContent::ColourHolder::setColourAt(int index, juce::Colour c)
{
    if (juce::isPositiveAndBelow(index, (int) numColourIds))
        colours[index] = c.getARGB();
}

void FloatingTileContent::ColourHolder::setDefaultColourAt(int index, juce::Colour c)
{
    // The current colour stays, so it counts as changed on export if it now differs from the new
    // default.
    if (juce::isPositiveAndBelow(index, (int) numColourIds))
        defaultColours[index] = c.getARGB();
}

juce::Colour FloatingTileContent::ColourHolder::getColour(int index) const
{
    // An index out of range gives transparent black.
    return juce::isPositiveAndBelow(index, (int) numColourIds) ? juce::Colour(colours[index]) : juce::Colour();
}

juce::Colour FloatingTileContent::ColourHolder::getDefaultColour(int index) const
{
    return juce::isPositiveAndBelow(index, (int) numColourIds) ? juce::Colour(defaultColours[index]) : juce::Colour();
}

// The link is kept twice: the SafePointer notices the tile's deletion, the plain pointer keeps the
// FloatingTile type.
FloatingTileContent::FloatingTileContent(FloatingTile* parent)
    : styleData(new juce::DynamicObject()), parentTile(parent), parentTilePointer(parent)
{
}

FloatingTileContent::~FloatingTileContent()
{
    parentTile = nullptr;
    parentTilePointer = nullptr;
}

juce::Identifier FloatingTileContent::getPropertyId(int index) const
{
    // The order must match PanelPropertyId. Derived panels number their own ids from
    // numPropertyIds on, and those get a null identifier here.
    static const juce::Identifier ids[] = { "Type", "Title", "StyleData", "ColourData", "LayoutData", "Font", "FontSize" };
    return juce::isPositiveAndBelow(index, (int) numPropertyIds) ? ids[index] : juce::Identifier();
}

juce::var FloatingTileContent::getDefaultValue(int index) const
{
    switch (index)
    {
        case Title: return juce::String();
        // A new object for each call: a var holds its object by reference, so a shared one would
        // carry a change from one user to the next.
        case StyleData: return juce::var(new juce::DynamicObject());
        case ColourData: return colourData.exportProperties();
        case Font: return "Oxygen Bold";
        case FontSize: return 14.0;
        default: return {};
    }
}

juce::var FloatingTileContent::exportProperties() const
{
    juce::var object(new juce::DynamicObject());

    writeProperty(object, Type, getPanelTypeId().toString(), {});
    writeProperty(object, Title, title, juce::String());
    writeProperty(object, StyleData, styleData, {});
    writeProperty(object, Font, fontName, {});
    writeProperty(object, FontSize, (double) fontSize, {});

    // The tile's own layout object, shared: editing the export edits the tile.
    if (auto* tile = getParentTile(); tile != nullptr && tile->getLayoutData().getLayoutObject().getDynamicObject() != nullptr)
        writeProperty(object, LayoutData, tile->getLayoutData().getLayoutObject(), {});

    writeProperty(object, ColourData, colourData.exportProperties(), {});
    return object;
}

void FloatingTileContent::importProperties(const juce::var& object)
{
    title = readProperty(object, Title).toString();
    styleData = readProperty(object, StyleData);
    fontName = readProperty(object, Font).toString();
    const double size = (double) readProperty(object, FontSize);
    // The finite check comes first because a NaN would pass through jlimit unchanged. NaN and
    // infinity become 0, -3 becomes 0 and 2500 becomes 1000.
    fontSize = std::isfinite(size) ? (float) juce::jlimit(0.0, 1000.0, size) : 0.0f;
    colourData.importProperties(readProperty(object, ColourData));

    if (auto* tile = getParentTile())
        tile->getLayoutData().importProperties(readProperty(object, LayoutData));
}

FloatingTile* FloatingTileContent::getParentTile() const
{
    // The plain pointer dangles once the tile is deleted, so it is handed out only while the
    // SafePointer still holds.
    return parentTile != nullptr ? parentTilePointer : nullptr;
}

void FloatingTileContent::setParentTile(FloatingTile* newParent)
{
    // Both links must change together, or the check in getParentTile would watch one tile and
    // return another.
    parentTile = newParent;
    parentTilePointer = newParent;
}

MainController* FloatingTileContent::getController() const
{
    auto* tile = getParentTile();
    return tile != nullptr ? tile->getController() : nullptr;
}

juce::Font FloatingTileContent::getFont() const
{
    // Without a name the stored font size is ignored too.
    if (fontName.isEmpty())
        return juce::Font(14.0f);

    if (auto* mc = getController())
        return mc->getFontByName(fontName, fontSize);

    return juce::Font(fontName, fontSize, juce::Font::plain);
}

juce::var FloatingTileContent::getStyleValue(const juce::Identifier& id, const juce::var& defaultValue) const
{
    // Tested by presence, not by value, so a stored 0, false or empty text wins over the default.
    if (auto* o = styleData.getDynamicObject(); o != nullptr && o->hasProperty(id))
        return o->getProperty(id);

    return defaultValue;
}

void FloatingTileContent::setDisplayTitleOverride(const juce::String& newOverride)
{
    titleOverride = newOverride;

    if (auto* tile = getParentTile())
    {
        tile->repaint();

        // The parent container is laid out again as well as repainted, so that anything it places
        // by its children's titles can follow.
        if (auto* c = tile->getParentContainer())
            if (auto* cc = c->asComponent())
            {
                cc->resized();
                cc->repaint();
            }
    }

    if (auto* c = asComponent())
        c->repaint();
}

juce::String FloatingTileContent::getDisplayTitle() const
{
    if (titleOverride.isNotEmpty())
        return titleOverride;

    if (title.isNotEmpty())
        return title;

    if (const auto d = getDefaultTitle(); d.isNotEmpty())
        return d;

    // Reached when the container has no title of its own. The call repeats on the first child, so
    // nested containers are followed down until a panel has a title.
    if (auto* container = dynamic_cast<const FloatingTileContainer*>(this); container != nullptr && container->getNumComponents() > 0)
        return container->getComponent(0)->getPanel()->getDisplayTitle();

    return {};
}

int FloatingTileContent::getFixedSizeAlongParent() const
{
    if (auto* tile = getParentTile())
    {
        // Side by side the tiles share out the width, stacked the height, so only the hint along
        // that axis counts.
        switch (tile->getParentContainerType())
        {
            case FloatingTile::SideBySide: return getFixedWidthHint();
            case FloatingTile::Stacked: return getFixedHeightHint();
            default: break;
        }
    }

    return 0;
}

void FloatingTileContent::setPanelColour(int slot, juce::Colour c)
{
    if (juce::isPositiveAndBelow(slot, (int) numColourIds))
    {
        // Setting the default as well keeps this colour out of the export and makes it the one an
        // import without the key returns to.
        colourData.setColourAt(slot, c);
        colourData.setDefaultColourAt(slot, c);
    }
}

int FloatingTileContent::toInt(const juce::var& v)
{
    if (v.isDouble() || v.isString())
    {
        // Converting a double outside the int range is undefined in C++, so it is clamped first:
        // 3e9 gives 2147483647, NaN gives 0, and 2.9 is cut to 2.
        const double d = (double) v;
        return std::isfinite(d) ? (int) juce::jlimit(-2147483648.0, 2147483647.0, d) : 0;
    }

    // A plain cast would keep only the low 32 bits and turn 4294967297 into 1; the clamp gives the
    // int maximum.
    if (v.isInt64())
        return (int) juce::jlimit((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), (juce::int64) v);

    return (int) v;
}

juce::Component* FloatingTileContent::asComponent()
{
    // A cast across to a sibling base class, which needs the dynamic type; it gives null for a
    // class that does not also derive from juce::Component.
    return dynamic_cast<juce::Component*>(this);
}
} // namespace mivo
