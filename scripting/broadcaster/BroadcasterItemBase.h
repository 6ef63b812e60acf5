#pragma once

#include "scripting/broadcaster/ScriptBroadcaster.h"
#include "toolkit/debug/PreferredSizeBodyFactory.h"
#include "toolkit/mixins/EngineMixins.h"

#include <typeinfo>

namespace mivo::ScriptingObjects
{
/** What every connection of a broadcaster has: its metadata record, a type name and the things it
    is connected to, in the form debug views take them. */
struct ScriptBroadcaster::ItemBase
{
    explicit ItemBase(const Metadata& m) : metadata(m) {}
    virtual ~ItemBase() = default;

    /** The type name of the item's class ("Script Callback", "ComponentValue", ...). */
    virtual juce::Identifier getItemId() const = 0;

    /** Adds the creators of the item's debug bodies: those the interface library registered for
        the item's class, none with the engine alone. */
    void registerSpecialBodyItems(PreferredSizeBodyFactory& factory);

    using BodyMaker = void (*)(ItemBase& item, PreferredSizeBodyFactory& factory);

    /** Called by the interface library while it loads, once per class that has debug bodies;
        the first maker for a class stays. */
    static void setBodyMaker(const std::type_info& itemClass, BodyMaker maker);

    /** What the item acts on or watches, one value per thing. */
    virtual juce::Array<juce::var> getItemObjects() const = 0;

    /** Higher priority first: -1 when a goes before b, 1 when after, 0 when equal. */
    static int compareElements(const ItemBase* a, const ItemBase* b) noexcept
    {
        if (a->metadata.priority > b->metadata.priority)
            return -1;

        return a->metadata.priority < b->metadata.priority ? 1 : 0;
    }

    /** Parsed once at construction; a parse error stays in metadata.r. */
    const Metadata metadata;

    JUCE_DECLARE_NON_COPYABLE(ItemBase)
};
} // namespace mivo::ScriptingObjects
