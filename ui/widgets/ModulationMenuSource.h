#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** What a bound widget's context menu needs to offer modulation connections for its attribute:
    the owner of the widget (a modulation matrix, for example) supplies it. The menu lists one
    item per source and hands the choice back. */
class ModulationMenuSource : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ModulationMenuSource>;

    ~ModulationMenuSource() override = default;

    /** The target shown in the menu header and passed to the connection editor. */
    virtual juce::String getTargetId() const = 0;

    virtual juce::StringArray getSourceNames() const = 0;

    /** With connectedNow false: whether the source can be connected; with true: whether it is. */
    virtual bool queryConnection(int sourceIndex, bool connectedNow) const = 0;

    virtual void toggleConnection(int sourceIndex, bool add) = 0;

    /** Whether there is an editor of the connections ("Edit connections"). */
    virtual bool hasConnectionEditor() const { return false; }
    virtual void openConnectionEditor(const juce::String& targetId) { juce::ignoreUnused(targetId); }
};
} // namespace mivo
