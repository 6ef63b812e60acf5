/*
 * Keeps one dynamic content object in step with a tile's script properties. A change of type,
 * font, colour or "Data" is written into that object first and then handed to the base class,
 * while setContentData() works the other way round: it replaces the object and pushes its "Type"
 * back through the ContentType property. Both directions share contentData, which is created on
 * demand. The constructor fills the property ids and defaults when no published set is in use, and
 * publishes them at the end of that block for reuse.
 */
#include "scripting/components/ScriptFloatingTileComponent.h"
#include "scripting/components/DefaultComponentSize.h"

#include "toolkit/identifiers/StaticIdentifier.h"
#include "scripting/components/ValueControls.h"
#include "scripting/components/ScriptWebViewComponent.h"
#include "toolkit/text/CheckedText.h"

namespace mivo::ScriptingApi
{
using juce::Identifier;
using juce::var;

Content::ScriptFloatingTile::ScriptFloatingTile(ProcessorWithScriptingContent* p, Content* c, const Identifier& name, int x, int y)
    : ScriptComponent(p, c, name, 0, &sharedTablesOf<ScriptFloatingTile>(), &typeDefaultsOf<ScriptFloatingTile>())
{
    if (! usesTypeDefaults())
    {
        // The order here matches the Properties enum, which continues at
        // ScriptComponent::numProperties. The defaults below and getIdFor() address a property by
        // that number, so a new id needs the same place in both lists.
        addPropertyIds(MIVO_STATIC_ID_LIST("itemColour3", "updateAfterInit", "ContentType", "Font", "FontSize", "Data"));

        addPriorityProperty(MIVO_STATIC_ID("ContentType"));

        setDefaultValue(itemColour3, 0);
        setDefaultValue(ScriptComponent::saveInPreset, false);
        setDefaultValue(updateAfterInit, true);
        setDefaultValue(ContentType, "Empty");
        setDefaultValue(Font, "Default");
        setDefaultValue(FontSize, 14.0);
        setDefaultValue(Data, "{\n}");

        deactivateTypeProperties();
        publishTypeDefaults(typeDefaultsOf<ScriptFloatingTile>());
    }

    // The position differs from tile to tile, so it is set outside the block of shared defaults.
    setDefaultPosition(x, y, DefaultComponentSize<ScriptFloatingTile>::width, DefaultComponentSize<ScriptFloatingTile>::height);
    writePositionIntoTree();

    addFunction1("setContentData", [](ApiClass* a, var d) -> var {
        static_cast<ScriptFloatingTile*>(a)->setContentData(d);
        return var::undefined();
    });

    publishTables(sharedTablesOf<ScriptFloatingTile>());
}

Content::ScriptFloatingTile::~ScriptFloatingTile()
{
    contentData = var();
}

void Content::ScriptFloatingTile::deactivateTypeProperties()
{
    for (const auto& id : getNonControlPropertyIds())
        deactivate(id);
}

juce::DynamicObject* Content::ScriptFloatingTile::getOrCreateContentObject()
{
    // Content that is not an object, such as a string passed to setContentData(), is replaced by
    // an empty object here, so callers can write to the result without a null check.
    if (contentData.getDynamicObject() == nullptr)
        contentData = var(new juce::DynamicObject());

    return contentData.getDynamicObject();
}

void Content::ScriptFloatingTile::setContentData(const var& data)
{
    // The var shares the caller's object, so later property changes write into that same object.
    contentData = data;

    if (auto* o = data.getDynamicObject())
    {
        const auto type = o->getProperty(MIVO_STATIC_ID("Type"));
        // Emptying the property silently first makes the second call differ from the stored value
        // even when the type is the same as before.
        setScriptObjectProperty(ContentType, "", false);
        setScriptObjectProperty(ContentType, type, true);
    }
}

void Content::ScriptFloatingTile::applyPropertyChange(const Identifier& id, const var& newValue, bool notify)
{
    // The order matters: index 2 is the colour that is stored under another key below.
    static const Identifier colourIds[] = { IdentifierTable::get("bgColour"), IdentifierTable::get("textColour"),
                                            IdentifierTable::get("itemColour"), IdentifierTable::get("itemColour2"),
                                            IdentifierTable::get("itemColour3") };

    if (id == getIdFor(ContentType))
        getOrCreateContentObject()->setProperty(MIVO_STATIC_ID("Type"), newValue.toString());
    else if (id == getIdFor(Data))
    {
        const auto parsed = CheckedText::parseJson(newValue.toString());

        if (auto* source = parsed.getDynamicObject())
        {
            auto* target = getOrCreateContentObject();

            // Keys are merged rather than replaced: with "Type" and "Font" already present,
            // {"Index": 2} adds "Index" and leaves both alone. Text that yields no object leaves
            // the content as it is.
            for (const auto& nv : source->getProperties())
                target->setProperty(nv.name, nv.value);
        }
    }
    else if (id == getIdFor(Font) || id == getIdFor(FontSize))
        getOrCreateContentObject()->setProperty(id, newValue);
    else if (std::find(std::begin(colourIds), std::end(colourIds), id) != std::end(colourIds))
    {
        auto* o = getOrCreateContentObject();
        auto colours = o->getProperty(MIVO_STATIC_ID("ColourData"));

        // The colours sit in a nested object, made when the first colour arrives or when the
        // content carries something else under that key.
        if (colours.getDynamicObject() == nullptr)
        {
            colours = var(new juce::DynamicObject());
            o->setProperty(MIVO_STATIC_ID("ColourData"), colours);
        }

        // "itemColour" is stored as "itemColour1"; the other four colours keep their property id
        // as key.
        colours.getDynamicObject()->setProperty(id == colourIds[2] ? MIVO_STATIC_ID("itemColour1") : id, newValue);
    }

    ScriptComponent::applyPropertyChange(id, newValue, notify);
}

Content::ScriptFloatingTile::ContentTypeLister& Content::ScriptFloatingTile::getContentTypeLister()
{
    static ContentTypeLister lister;
    return lister;
}

juce::StringArray Content::ScriptFloatingTile::getOptionsFor(const Identifier& id)
{
    if (id == getIdFor(Font))
        return FontOptions::getNames(getParentContent());

    if (id == getIdFor(ContentType))
    {
        if (auto& list = getContentTypeLister())
            return list();

        return {};
    }

    return ScriptComponent::getOptionsFor(id);
}
} // namespace mivo::ScriptingApi
