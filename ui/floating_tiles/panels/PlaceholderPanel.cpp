/*
 * Keys that the common panel properties don't cover are set aside on import and merged back on
 * export, so they survive a load and store.
 */
#include "ui/floating_tiles/panels/PlaceholderPanel.h"

namespace mivo
{
juce::var PlaceholderPanel::exportProperties() const
{
    auto object = EmptyComponent::exportProperties();

    // Before the first import this is a void var, and nothing is added.
    if (auto* own = ownProperties.getDynamicObject())
        for (const auto& nv : own->getProperties())
            object.getDynamicObject()->setProperty(nv.name, nv.value);

    return object;
}

void PlaceholderPanel::importProperties(const juce::var& object)
{
    EmptyComponent::importProperties(object);
    // A fresh object drops the keys of an earlier import.
    ownProperties = juce::var(new juce::DynamicObject());

    if (auto* o = object.getDynamicObject())
    {
        for (const auto& nv : o->getProperties())
        {
            bool common = false;

            for (int i = 0; i < FloatingTileContent::numPropertyIds; ++i)
                common = common || nv.name == getPropertyId(i);

            if (! common)
                ownProperties.getDynamicObject()->setProperty(nv.name, nv.value);
        }
    }
}
} // namespace mivo
