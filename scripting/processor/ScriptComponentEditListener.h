#pragma once

#include "modules/core/Processor.h"
#include "scripting/components/ScriptComponent.h"

namespace mivo
{
/** Shows the interface edit selection of one script processor: told when the selection changes
    and when a property of a selected component is edited through the selection. */
class ScriptComponentEditListener
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;

    explicit ScriptComponentEditListener(Processor* editedProcessor) : processor(editedProcessor) {}
    virtual ~ScriptComponentEditListener() { masterReference.clear(); }

    virtual void scriptComponentSelectionChanged() = 0;
    virtual void scriptComponentPropertyChanged(ScriptComponent* component, const juce::Identifier& id, const juce::var& newValue) = 0;

    Processor* getEditedProcessor() const { return processor.get(); }

private:
    juce::WeakReference<Processor> processor;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptComponentEditListener)
};
} // namespace mivo
