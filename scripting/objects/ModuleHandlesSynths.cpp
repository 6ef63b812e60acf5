/*
 * Gives scripts handles to sound generators and MIDI processors, and leads from them to more
 * specific objects: child generators, a routing matrix, a sampler or a MIDI player. Each step
 * tests the module's actual type and builds a new handle around the same module or its child.
 * Where a module is missing, the generator's methods mostly hand out a handle around null, so a
 * script gets an object of the expected kind. A module of the wrong type gives a void value
 * instead.
 */
#include "scripting/objects/ModuleHandlesSynths.h"

#include "modules/core/Chain.h"
#include "modules/core/MidiProcessor.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/synths/ModulatorSynth.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/objects/ModuleHandlesEffects.h"
#include "scripting/objects/ScriptObjectFactories.h"
#include "scripting/objects/ScriptedMidiPlayer.h"
#include "scripting/processor/JavascriptProcessor.h"

namespace mivo::ScriptingObjects
{
using Shared = SharedModuleWrappers;

juce::var notAMidiPlayer(const juce::String& message)
{
    reportScriptError(message);
    return {};
}

// ChildSynth ------------------------------------------------------------------------------------

struct ScriptingSynth::Wrapper
{
    static ScriptingSynth& s(ApiClass* o) { return static_cast<ScriptingSynth&>(Shared::h(o)); }

    static juce::var getChildSynthByIndex(ApiClass* o, juce::var index) { return s(o).getChildSynthByIndex((int) index); }
    static juce::var asSampler(ApiClass* o) { return s(o).asSampler(); }

    // The module is passed on unchecked because the matrix handle accepts null: it then reports -1
    // for both of its channel counts.
    static juce::var getRoutingMatrix(ApiClass* o) { return juce::var(new ScriptRoutingMatrix(s(o).getScriptProcessor(), s(o).getModule())); }

};

ScriptingSynth::ScriptingSynth(ScriptEngineOwner* owner, ModulatorSynth* synth)
    : ModuleHandleBase(owner, synth, Constants::ScriptParametersAndAttributes, "Invalid Effect"),
      moduleHandler(synth, dynamic_cast<JavascriptProcessor*>(owner))
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<ScriptingSynth>());

    addFunction0("getId", Shared::getId);
    addFunction2("setAttribute", Shared::setAttribute);
    addFunction1("getAttribute", Shared::getAttribute);
    addFunction1("getAttributeId", Shared::getAttributeId);
    addFunction1("getAttributeIndex", Shared::getAttributeIndex);
    addFunction1("setBypassed", Shared::setBypassed);
    addFunction0("isBypassed", Shared::isBypassed);
    addFunction1("getChildSynthByIndex", Wrapper::getChildSynthByIndex);
    addFunction1("getCurrentLevel", Shared::getCurrentLevel);
    addFunction0("exportState", Shared::exportState);
    addFunction1("restoreState", Shared::restoreState);
    addFunction0("getNumAttributes", Shared::getNumAttributes);
    Shared::registerChainOperations(*this);
    addFunction0("asSampler", Wrapper::asSampler);
    addFunction0("getRoutingMatrix", Wrapper::getRoutingMatrix);
}

juce::String ScriptingSynth::getValueText() const
{
    // The cast gives null for a deleted module too, and the text then reads "0 voices".
    auto* s = dynamic_cast<ModulatorSynth*>(getModule());
    return juce::String(s != nullptr ? s->getNumActiveVoices() : 0) + " voices";
}

// The index counts the direct children in the container's handler, from 0. Each failure, whether
// by timing, type or range, ends in a ChildSynth handle around null.
juce::var ScriptingSynth::getChildSynthByIndex(int index)
{
    auto* sp = dynamic_cast<ProcessorWithScriptingContent*>(getScriptProcessor());

    // Child handles can be made only while the script's content allows object creation. An owner
    // without scripting content is refused in the same way.
    if (sp == nullptr || ! sp->isObjectCreationAllowed())
    {
        reportIllegalCall("getChildSynth()", "onInit");
        return juce::var(new ScriptingSynth(getScriptProcessor(), nullptr));
    }

    // A generator that isn't a container fails this cast and falls through to the null handle at
    // the end.
    if (auto* chain = dynamic_cast<Chain*>(getModule()))
    {
        auto* handler = chain->getHandler();

        // The range test guards getProcessor against negative and too large indexes. A child that
        // is no ModulatorSynth turns into null in the cast, so it also yields a handle around
        // null.
        if (handler != nullptr && juce::isPositiveAndBelow(index, handler->getNumProcessors()))
            return juce::var(new ScriptingSynth(getScriptProcessor(), dynamic_cast<ModulatorSynth*>(handler->getProcessor(index))));
    }

    return juce::var(new ScriptingSynth(getScriptProcessor(), nullptr));
}

juce::var ScriptingSynth::asSampler()
{
    auto* m = getModule();

    if (m == nullptr)
        return createSamplerObject(getScriptProcessor(), nullptr);

    // A void value tells the script that the module exists but is no sampler. A deleted module was
    // answered above with a sampler object around null, so the two cases can be told apart.
    if (! isSamplerModule(m))
        return {};

    return createSamplerObject(getScriptProcessor(), m);
}

// MidiProcessor ---------------------------------------------------------------------------------

struct ScriptingMidiProcessor::Wrapper
{
    static juce::var asMidiPlayer(ApiClass* o)
    {
        auto& self = static_cast<ScriptingMidiProcessor&>(Shared::h(o));

        // The cast fails for a deleted module as well as for another kind of MIDI processor, so
        // both end in the same report and a void value.
        if (auto* player = dynamic_cast<MidiPlayer*>(self.getModule()))
            return juce::var(new ScriptedMidiPlayer(self.getScriptProcessor(), player));

        return notAMidiPlayer("The module is not a MIDI player");
    }
};

ScriptingMidiProcessor::ScriptingMidiProcessor(ScriptEngineOwner* owner, MidiProcessor* mp)
    : ModuleHandleBase(owner, mp, Constants::ScriptParametersAndAttributes, "Invalid MidiProcessor")
{
    // Has to stay ahead of the registrations, which run within its scope until the constructor
    // ends.
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<ScriptingMidiProcessor>());

    addFunction2("setAttribute", Shared::setAttribute);
    addFunction1("getAttribute", Shared::getAttribute);
    addFunction1("setBypassed", Shared::setBypassed);
    addFunction0("isBypassed", Shared::isBypassed);
    addFunction0("exportState", Shared::exportState);
    addFunction1("restoreState", Shared::restoreState);
    addFunction0("getId", Shared::getId);
    addFunction1("restoreScriptControls", Shared::restoreScriptControls);
    addFunction0("exportScriptControls", Shared::exportScriptControls);
    addFunction0("getNumAttributes", Shared::getNumAttributes);
    addFunction1("getAttributeId", Shared::getAttributeId);
    addFunction1("getAttributeIndex", Shared::getAttributeIndex);
    addFunction0("asMidiPlayer", Wrapper::asMidiPlayer);
}
} // namespace mivo::ScriptingObjects
