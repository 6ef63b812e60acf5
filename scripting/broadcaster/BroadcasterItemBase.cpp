/*
 * Lets other code attach a body maker to an item class, which is then looked up by the item's
 * runtime type.
 */
#include "scripting/broadcaster/BroadcasterItemBase.h"

#include <map>
#include <typeindex>

namespace mivo::ScriptingObjects
{
namespace
{
// Filled while the interface library's statics start, read afterwards only.
std::map<std::type_index, ScriptBroadcaster::ItemBase::BodyMaker>& bodyMakers()
{
    // Being local, the map is constructed on first use, whichever static registers first.
    static std::map<std::type_index, ScriptBroadcaster::ItemBase::BodyMaker> makers;
    return makers;
}
} // namespace

void ScriptBroadcaster::ItemBase::setBodyMaker(const std::type_info& itemClass, BodyMaker maker)
{
    // emplace() keeps the first maker registered for a class.
    bodyMakers().emplace(std::type_index(itemClass), maker);
}

void ScriptBroadcaster::ItemBase::registerSpecialBodyItems(PreferredSizeBodyFactory& factory)
{
    const auto& makers = bodyMakers();

    // Matches the exact dynamic class; a maker set for a base class is not found for its
    // subclasses.
    if (auto it = makers.find(std::type_index(typeid(*this))); it != makers.end())
        it->second(*this, factory);
}
} // namespace mivo::ScriptingObjects
