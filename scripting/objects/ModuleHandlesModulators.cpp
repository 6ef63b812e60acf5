/*
 * Gives scripts a handle to one modulator: its attributes, intensity, output level, lookup table
 * and link to a global modulator. The constructor keeps the module's Modulation interface next to
 * the module reference, and the intensity methods use both, the reference to learn whether the
 * module still exists and the interface to do the work. Intensity is converted between the
 * script's units and the stored ones on the way in and back on the way out. A lost module mostly
 * gives a neutral default, but looking up an attribute index throws.
 */
#include "scripting/objects/ModuleHandlesModulators.h"

#include "modules/core/ProcessorWithExternalData.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/Modulation.h"
#include "modules/modulators/Modulators.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "scripting/objects/ModuleHandlesData.h"
#include "scripting/processor/JavascriptProcessor.h"

namespace mivo::ScriptingObjects
{
using Shared = SharedModuleWrappers;

struct ScriptingModulator::Wrapper
{
    static ScriptingModulator& m(ApiClass* o) { return static_cast<ScriptingModulator&>(Shared::h(o)); }

    static juce::var getType(ApiClass* o)
    {
        return m(o).checkAlive() ? m(o).getModule()->getType().toString() : juce::String();
    }

    static juce::var setIntensity(ApiClass* o, juce::var v)
    {
        m(o).setIntensity((float) (double) v);
        return juce::var::undefined();
    }

    static juce::var getIntensity(ApiClass* o) { return m(o).getIntensity(); }

    static juce::var getCurrentLevel(ApiClass* o)
    {
        // Takes no channel argument, unlike the shared function of the same name that other
        // handles register, and reads the modulator's output value.
        return m(o).checkAlive() ? (double) m(o).getModule()->getOutputValue() : 0.0;
    }

    static juce::var asTableProcessor(ApiClass* o) { return m(o).asTableProcessor(); }

    static juce::var connectToGlobalModulator(ApiClass* o, juce::var container, juce::var mod)
    {
        return m(o).connectToGlobalModulator(container.toString(), mod.toString());
    }

    static juce::var getGlobalModulatorId(ApiClass* o) { return m(o).getGlobalModulatorId(); }
};

ScriptingModulator::ScriptingModulator(ScriptEngineOwner* owner, Modulator* modulator)
    : ModuleHandleBase(owner, modulator, Constants::ScriptParametersAndAttributes, "Invalid Modulator"),
      modulation(dynamic_cast<Modulation*>(modulator)),
      moduleHandler(modulator, dynamic_cast<JavascriptProcessor*>(owner))
{
    const ScopedSharedTables sharedTables(*this, sharedTablesOf<ScriptingModulator>());

    addFunction0("getId", Shared::getId);
    addFunction0("getType", Wrapper::getType);
    addFunction2("setAttribute", Shared::setAttribute);
    addFunction1("setBypassed", Shared::setBypassed);
    addFunction0("isBypassed", Shared::isBypassed);
    addFunction1("setIntensity", Wrapper::setIntensity);
    addFunction0("getIntensity", Wrapper::getIntensity);
    addFunction1("getAttribute", Shared::getAttribute);
    addFunction1("getAttributeId", Shared::getAttributeId);
    addFunction1("getAttributeIndex", Shared::getAttributeIndex);
    addFunction0("getCurrentLevel", Wrapper::getCurrentLevel);
    addFunction0("exportState", Shared::exportState);
    addFunction1("restoreState", Shared::restoreState);
    addFunction0("getNumAttributes", Shared::getNumAttributes);
    addFunction1("restoreScriptControls", Shared::restoreScriptControls);
    addFunction0("exportScriptControls", Shared::exportScriptControls);
    Shared::registerChainOperations(*this);
    addFunction0("asTableProcessor", Wrapper::asTableProcessor);
    addFunction2("connectToGlobalModulator", Wrapper::connectToGlobalModulator);
    addFunction0("getGlobalModulatorId", Wrapper::getGlobalModulatorId);
}

juce::String ScriptingModulator::getValueText() const
{
    if (auto* m = getModule())
        return juce::String(m->getOutputValue(), 2);

    return "0.0";
}

void ScriptingModulator::setIntensity(float v)
{
    auto* p = getModule();

    if (p == nullptr || modulation == nullptr)
        return;

    // Clamps in script units, then scales to the stored range. In pitch mode the script speaks in
    // semitones: 6 is stored as 0.5, and 24 is first limited to 12 and stored as 1.0. In gain mode
    // -0.5 becomes 0.
    switch (modulation->getMode())
    {
        case Modulation::GainMode: v = juce::jlimit(0.0f, 1.0f, v); break;
        case Modulation::PitchMode: v = juce::jlimit(-12.0f, 12.0f, v) / 12.0f; break;
        default: v = juce::jlimit(-1.0f, 1.0f, v); break;
    }

    modulation->setIntensity(v);
    // Sent after the new value is stored, so a listener that reads the intensity in response finds
    // the new one.
    p->sendChangeMessage();
}

float ScriptingModulator::getIntensity() const
{
    if (! checkAlive() || modulation == nullptr)
        return 0.0f;

    const float i = modulation->getIntensity();
    // Reverses the scaling of setIntensity: a stored 0.5 in pitch mode is read as 6. The two have
    // to be changed together, or writing back a value just read would alter it.
    return modulation->getMode() == Modulation::PitchMode ? i * 12.0f : i;
}

// Three outcomes: a lost module gives a table handle around null, a modulator with a table gives a
// working handle, and one without a table gives a void value that a script can test for.
juce::var ScriptingModulator::asTableProcessor()
{
    auto* p = getModule();

    if (p == nullptr)
        return juce::var(new ScriptingTableProcessor(getScriptProcessor(), nullptr));

    if (auto* holder = dynamic_cast<LookupTableProcessor*>(p))
        return juce::var(new ScriptingTableProcessor(getScriptProcessor(), holder));

    return {};
}

bool ScriptingModulator::connectToGlobalModulator(const juce::String& containerId, const juce::String& modulatorId)
{
    auto* p = getModule();

    if (p == nullptr)
        return false;

    auto* receiver = dynamic_cast<GlobalModulator*>(p);

    if (receiver == nullptr)
    {
        reportScriptError("connectToGlobalModulator() only works with global modulators!");
        return false;
    }

    // The receiver takes both ids as one string, container first: "Container" and "LFO" become
    // "Container:LFO". getGlobalModulatorId returns the same form.
    return receiver->connectToGlobalModulator(containerId + ":" + modulatorId);
}

juce::String ScriptingModulator::getGlobalModulatorId() const
{
    // The type name is tested before the cast, so a modulator whose type doesn't start with
    // "Global" gets an empty string at once.
    if (! checkAlive() || ! getModule()->getType().toString().startsWith("Global"))
        return {};

    if (auto* receiver = dynamic_cast<GlobalModulator*>(getModule()))
    {
        auto* container = receiver->getConnectedContainer();
        auto* source = receiver->getOriginalModulator();

        // Both ends of the link are needed for an id; a receiver that isn't connected gives an
        // empty string and not half an id.
        if (container != nullptr && source != nullptr)
            return container->getId() + ":" + source->getId();
    }

    return {};
}

int ScriptingModulator::getCachedIndex(const juce::var& indexExpression) const
{
    // Throws instead of returning a number, since any int could be taken for an attribute index.
    if (getModule() == nullptr)
        throw juce::String("Modulator does not exist");

    return findAttributeIndexFromExpression(indexExpression);
}
} // namespace mivo::ScriptingObjects
