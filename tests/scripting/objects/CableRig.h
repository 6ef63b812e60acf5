/*
 * Registers two separate reference objects, both built from the rig's one mc, as script globals,
 * and lets C++ code look up cables through the manager that getOrCreate returns for that same mc.
 */
#pragma once

#include "scripting/objects/RoutingObjectsRig.h"

#include "dsp_network/routing/GlobalRoutingManager.h"
#include "scripting/objects/GlobalRoutingReferences.h"

namespace mivo::test
{
/** The rig with two routing manager references, "Routing" and "Routing2", in every compilation. */
struct CableRig : public ObjectsRig
{
    using Manager = scriptnode::routing::GlobalRoutingManager;

    explicit CableRig(double rate = 48000.0, int blockSize = 512) : ObjectsRig(rate, blockSize)
    {
        processor->addGlobals = [this](ObjectsScriptProcessor& p, MivoJavascriptEngine& e) {
            e.setRootProperty("Routing", juce::var(new ScriptingObjects::GlobalRoutingManagerReference(&p, &mc)));
            e.setRootProperty("Routing2", juce::var(new ScriptingObjects::GlobalRoutingManagerReference(&p, &mc)));
        };
    }

    // The result is a plain pointer without ownership, and it is null when the slot isn't a Cable.
    Manager::Cable* cable(const juce::String& id)
    {
        auto slot = Manager::getOrCreate(&mc)->getSlotBase(id, Manager::SlotBase::SlotType::Cable);
        return dynamic_cast<Manager::Cable*>(slot.get());
    }

    juce::StringArray targetIds(const juce::String& id)
    {
        juce::StringArray ids;

        // The id has to name a cable; list entries whose target is null are skipped.
        for (auto& t : cable(id)->getTargetList())
            if (auto* target = t.get())
                ids.add(target->getTargetId());

        return ids;
    }
};
} // namespace mivo::test
