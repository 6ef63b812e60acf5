// The module builder hands out the same handles as the Synth object's getters: each interface
// type it knows makes its handle class here, once per process.

#include "scripting/objects/ScriptModuleBuilder.h"

#include "modules/core/EffectProcessor.h"
#include "modules/core/MidiProcessor.h"
#include "modules/midi/MidiPlayer.h"
#include "modules/modulators/Modulators.h"
#include "modules/synths/ModulatorSynth.h"
#include "toolkit/mixins/ExternalDataHolder.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "scripting/objects/ModuleHandlesData.h"
#include "scripting/objects/ModuleHandlesEffects.h"
#include "scripting/objects/ModuleHandlesModulators.h"
#include "scripting/objects/ModuleHandlesSynths.h"
#include "scripting/objects/ScriptedMidiPlayer.h"

namespace mivo::ScriptingObjects
{
namespace
{
// Builds a factory for one handle class. The cast gives null for a processor that is not a Module,
// and the handle is still created, with that null as its module. A cast to
// snex::ExternalDataHolder works across the class hierarchy from the object's run-time type.
template <class Handle, class Module>
ScriptBuilder::HandleFactory makerFor()
{
    return [](ScriptEngineOwner* owner, Processor* p) -> juce::var { return juce::var(new Handle(owner, dynamic_cast<Module*>(p))); };
}

// The initialiser runs the registrations during static initialisation; the bool itself exists to
// trigger them. What registerHandleFactory stores into must therefore be usable at that stage,
// whatever order the source files are initialised in.
const bool registered = [] {
    ScriptBuilder::registerHandleFactory("MidiProcessor", makerFor<ScriptingMidiProcessor, MidiProcessor>());
    ScriptBuilder::registerHandleFactory("Modulator", makerFor<ScriptingModulator, Modulator>());
    ScriptBuilder::registerHandleFactory("ChildSynth", makerFor<ScriptingSynth, ModulatorSynth>());
    ScriptBuilder::registerHandleFactory("Effect", makerFor<ScriptingEffect, EffectProcessor>());
    // A cast to Processor accepts every processor, so here the type is not narrowed before the
    // handle gets it.
    ScriptBuilder::registerHandleFactory("AudioSampleProcessor", makerFor<ScriptingAudioSampleProcessor, Processor>());
    ScriptBuilder::registerHandleFactory("SliderPackProcessor", makerFor<ScriptSliderPackProcessor, snex::ExternalDataHolder>());
    ScriptBuilder::registerHandleFactory("TableProcessor", makerFor<ScriptingTableProcessor, snex::ExternalDataHolder>());
    ScriptBuilder::registerHandleFactory("Sampler", makerFor<ScriptingApi::Sampler, ModulatorSampler>());
    ScriptBuilder::registerHandleFactory("MidiPlayer", makerFor<ScriptedMidiPlayer, MidiPlayer>());
    ScriptBuilder::registerHandleFactory("RoutingMatrix", makerFor<ScriptRoutingMatrix, Processor>());
    ScriptBuilder::registerHandleFactory("SlotFX", makerFor<ScriptingSlotFX, EffectProcessor>());
    return true;
}();
} // namespace
} // namespace mivo::ScriptingObjects
