#include "scripting/modules/ScriptContentHooks.h"

#include "scripting/content/ValueTreeUpdateWatcher.h"

namespace mivo::script_content
{
void store(ProcessorWithScriptingContent& p)
{
    if (auto* c = p.getScriptingContent())
        p.setStoredValues(c->exportAsValueTree());
}

void begin(ProcessorWithScriptingContent& p)
{
    if (auto* c = p.getScriptingContent())
    {
        c->releaseScriptReferences();
        c->beginInitialization();
    }

    p.setObjectCreationAllowed(true);
}

void end(ProcessorWithScriptingContent& p)
{
    p.setObjectCreationAllowed(false);

    if (auto* c = p.getScriptingContent())
        c->endInitialization();
}

void restore(ProcessorWithScriptingContent& p)
{
    if (auto* c = p.getScriptingContent())
        c->restoreControlValues(p.getStoredValues());
}

void applyProperties(ProcessorWithScriptingContent& p, const juce::ValueTree& properties)
{
    if (auto* c = p.getScriptingContent(); c != nullptr && properties.isValid())
        c->setContentPropertyTree(properties, true);
}

void setStored(ProcessorWithScriptingContent& p, const juce::ValueTree& values)
{
    p.setStoredValues(values.isValid() ? values : juce::ValueTree("Content"));
}

void rebuild(ProcessorWithScriptingContent& p)
{
    if (auto* c = p.getScriptingContent())
    {
        ValueTreeUpdateWatcher::DelayScope ds(c->getUpdateWatcher());
        c->rebuildComponentsFromPropertyTree();
    }
}
} // namespace mivo::script_content
