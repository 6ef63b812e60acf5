#pragma once

#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"

#include <functional>

namespace mivo::ScriptingApi
{
/** One floating tile in the interface: its content data (the tile's JSON description) follows
    the type, font and colour properties and the keys of "Data". */
class Content::ScriptFloatingTile : public Content::ScriptComponent
{
public:
    enum Properties
    {
        itemColour3 = ScriptComponent::numProperties,
        updateAfterInit,
        ContentType,
        Font,
        FontSize,
        Data,
        numFloatingTileProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName = IdentifierTable::get("ScriptFloatingTile");
        return typeName;
    }

    ScriptFloatingTile(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptFloatingTile() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void applyPropertyChange(const juce::Identifier& id, const juce::var& newValue, bool notify) override;
    void deactivateTypeProperties() override;

    /** The stored value, without notifications. */
    juce::var getValue() const override { return loadValue(); }
    void setValue(const juce::var& newValue) override { storeValue(newValue); }

    /** The object itself, not a copy; an object's "Type" becomes "ContentType" with a change
        message even when it did not change, so the tile is rebuilt. */
    void setContentData(const juce::var& data);

    const juce::var& getContentData() const noexcept { return contentData; }

    /** The content types a tile offers, the interface's panel types: the interface library
        registers them. Unset (the engine alone) none are offered. */
    using ContentTypeLister = std::function<juce::StringArray()>;
    static ContentTypeLister& getContentTypeLister();

private:
    juce::DynamicObject* getOrCreateContentObject();

    juce::var contentData;
};
} // namespace mivo::ScriptingApi
