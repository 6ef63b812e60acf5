/*
 * Checks the method registration of the script object classes against hand-written lists of names
 * and argument counts. methodTables() pairs such a list with a factory, and the test builds the
 * object, looks up the listed methods and compares the reported argument count and slot with the
 * expected ones. A second pass goes the other way and collects registered names that the list
 * lacks. Slots are counted separately for each argument count, so the order of entries in a list
 * is part of what is tested.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include "dsp_network/routing/GlobalRoutingManager.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "scripting/objects/ComplexDataReferences.h"
#include "scripting/objects/GlobalRoutingReferences.h"
#include "scripting/objects/ModuleHandlesData.h"
#include "scripting/objects/ModuleHandlesEffects.h"
#include "scripting/objects/ModuleHandlesModulators.h"
#include "scripting/objects/ModuleHandlesSynths.h"
#include "scripting/objects/SamplerSound.h"
#include "scripting/objects/ScriptHandlers.h"
#include "scripting/objects/ScriptModuleBuilder.h"

#include <functional>

using namespace mivo;
using namespace mivo::test;
using namespace mivo::ScriptingObjects;

namespace
{
/** A script method as the interpreter finds it: its name and its argument count. */
struct Method
{
    // Points at a string literal, which lives for the whole program, so copying a Method is cheap
    // and leaves no dangling pointer.
    const char* name;
    // Also selects the slot counter in the test, where values from 0 to ApiClass::maxArguments are
    // usable as an index.
    int numArgs;
};

/** One object class, the factory that builds one of them for no module, and its methods in
    registration order. */
struct MethodTable
{
    // Used only to label failures, through SCOPED_TRACE; it is not compared with anything the
    // object reports.
    const char* objectName;
    // Returns a plain new object that the caller must take ownership of; the test does so by
    // putting it into a juce::var.
    std::function<ApiClass*(ScriptRig&)> create;
    // Only the relative order of entries with equal argument counts matters. Moving a one-argument
    // method past a two-argument one changes no expected slot, while swapping two one-argument
    // methods changes both.
    std::vector<Method> methods;
};

// Builds the complete expectation list anew for a call and returns it by value. The local vectors
// are copied into the rows, so the result does not depend on them. A script method that is added,
// removed or moved within its argument count needs the same change here.
std::vector<MethodTable> methodTables()
{
    using Rig = ScriptRig;

    // Slots traced for the first entries: getId and getType take slots 0 and 1 of the methods
    // without arguments, setAttribute slot 0 of those with two, setBypassed slot 0 of those with
    // one, and isBypassed then slot 2 of those without arguments.
    const std::vector<Method> modulator { { "getId", 0 }, { "getType", 0 }, { "setAttribute", 2 }, { "setBypassed", 1 },
                                          { "isBypassed", 0 }, { "setIntensity", 1 }, { "getIntensity", 0 },
                                          { "getAttribute", 1 }, { "getAttributeId", 1 }, { "getAttributeIndex", 1 },
                                          { "getCurrentLevel", 0 }, { "exportState", 0 }, { "restoreState", 1 },
                                          { "getNumAttributes", 0 }, { "restoreScriptControls", 1 },
                                          { "exportScriptControls", 0 }, { "addModulator", 3 }, { "getModulatorChain", 1 },
                                          { "addGlobalModulator", 3 }, { "addStaticGlobalModulator", 3 },
                                          { "asTableProcessor", 0 }, { "connectToGlobalModulator", 2 },
                                          { "getGlobalModulatorId", 0 } };

    // Close to the modulator list but not interchangeable with it: getCurrentLevel takes one
    // argument here and none there, and getType is absent.
    const std::vector<Method> effect { { "getId", 0 }, { "setAttribute", 2 }, { "setBypassed", 1 }, { "isBypassed", 0 },
                                       { "isSuspended", 0 }, { "getAttribute", 1 }, { "getAttributeId", 1 },
                                       { "getAttributeIndex", 1 }, { "getCurrentLevel", 1 }, { "exportState", 0 },
                                       { "restoreState", 1 }, { "restoreScriptControls", 1 }, { "exportScriptControls", 0 },
                                       { "getNumAttributes", 0 }, { "addModulator", 3 }, { "getModulatorChain", 1 },
                                       { "addGlobalModulator", 3 }, { "addStaticGlobalModulator", 3 } };

    // The methods without arguments run getId 0, isBypassed 1, exportState 2, getNumAttributes 3,
    // asSampler 4 and getRoutingMatrix 5.
    const std::vector<Method> synth { { "getId", 0 }, { "setAttribute", 2 }, { "getAttribute", 1 }, { "getAttributeId", 1 },
                                      { "getAttributeIndex", 1 }, { "setBypassed", 1 }, { "isBypassed", 0 },
                                      { "getChildSynthByIndex", 1 }, { "getCurrentLevel", 1 }, { "exportState", 0 },
                                      { "restoreState", 1 }, { "getNumAttributes", 0 }, { "addModulator", 3 },
                                      { "getModulatorChain", 1 }, { "addGlobalModulator", 3 },
                                      { "addStaticGlobalModulator", 3 }, { "asSampler", 0 }, { "getRoutingMatrix", 0 } };

    // getId comes after isBypassed and exportState here, so its expected slot is 2, not 0 as in
    // the three lists above.
    const std::vector<Method> midiProcessor { { "setAttribute", 2 }, { "getAttribute", 1 }, { "setBypassed", 1 },
                                              { "isBypassed", 0 }, { "exportState", 0 }, { "restoreState", 1 },
                                              { "getId", 0 }, { "restoreScriptControls", 1 }, { "exportScriptControls", 0 },
                                              { "getNumAttributes", 0 }, { "getAttributeId", 1 },
                                              { "getAttributeIndex", 1 }, { "asMidiPlayer", 0 } };

    // setAttribute and setSampleRange are the only entries with two arguments and must get slots 0
    // and 1, however many other methods stand between them.
    const std::vector<Method> audioSampleProcessor { { "setAttribute", 2 }, { "getAttribute", 1 }, { "getAttributeId", 1 },
                                                     { "getAttributeIndex", 1 }, { "getNumAttributes", 0 },
                                                     { "setBypassed", 1 }, { "isBypassed", 0 }, { "getSampleLength", 0 },
                                                     { "setSampleRange", 2 }, { "setFile", 1 }, { "getAudioFile", 1 },
                                                     { "getFilename", 0 }, { "getSampleStart", 0 } };

    // setEffect and swap share the one-argument numbering as slots 0 and 1, although two methods
    // without arguments are listed between them.
    const std::vector<Method> slot { { "setEffect", 1 }, { "getCurrentEffect", 0 }, { "clear", 0 }, { "swap", 1 },
                                     { "getModuleList", 0 }, { "getParameterProperties", 0 }, { "getCurrentEffectId", 0 } };

    // The four connection methods have the same argument count, so exchanging an add with its
    // remove would be caught by the slot check alone, not by the argument count.
    const std::vector<Method> matrix { { "addConnection", 2 }, { "removeConnection", 2 }, { "addSendConnection", 2 },
                                       { "removeSendConnection", 2 }, { "clear", 0 }, { "getSourceGainValue", 1 },
                                       { "setNumChannels", 1 }, { "getSourceChannelsForDestination", 1 },
                                       { "getDestinationChannelForSource", 1 } };

    // setTablePoint has five arguments, the largest count in these tables. Its slot is compared
    // only if ApiClass::maxArguments is at least 5; its name and argument count are checked
    // regardless.
    const std::vector<Method> tableProcessor { { "addTablePoint", 3 }, { "reset", 1 }, { "setTablePoint", 5 },
                                               { "exportAsBase64", 1 }, { "restoreFromBase64", 2 }, { "getTable", 1 } };

    const std::vector<Method> audioFile { { "setRange", 2 }, { "loadFile", 1 }, { "getContent", 0 }, { "update", 0 },
                                          { "getNumSamples", 0 }, { "getSampleRate", 0 }, { "getCurrentlyLoadedFile", 0 },
                                          { "getCurrentlyDisplayedIndex", 0 }, { "setDisplayCallback", 1 },
                                          { "setContentCallback", 1 }, { "linkTo", 1 } };

    const std::vector<Method> ringBuffer { { "getReadBuffer", 0 }, { "createPath", 3 }, { "getResizedBuffer", 2 },
                                           { "setRingBufferProperties", 1 }, { "copyReadBuffer", 1 }, { "setActive", 1 } };

    // reset, addTablePoint and setTablePoint take one argument fewer here than under the same
    // names in the table processor list: 0, 2 and 4 against 1, 3 and 5.
    const std::vector<Method> table { { "reset", 0 }, { "addTablePoint", 2 }, { "setTablePoint", 4 },
                                      { "getTableValueNormalised", 1 }, { "getCurrentlyDisplayedIndex", 0 },
                                      { "setDisplayCallback", 1 }, { "setContentCallback", 1 },
                                      { "setTablePointsFromArray", 1 }, { "getTablePointsAsArray", 0 }, { "linkTo", 1 } };

    // setRange takes three arguments here but two in the audio file list, so the entries cannot be
    // copied between them.
    const std::vector<Method> sliderPack { { "setValue", 2 }, { "setNumSliders", 1 }, { "getValue", 1 },
                                           { "getNumSliders", 0 }, { "setRange", 3 }, { "getCurrentlyDisplayedIndex", 0 },
                                           { "setDisplayCallback", 1 }, { "setContentCallback", 1 },
                                           { "setUsePreallocatedLength", 1 }, { "linkTo", 1 } };

    // The one-argument order is setFromJSON 0, get 1, getRange 2, replaceAudioFile 3 and
    // refersToSameSample 4.
    const std::vector<Method> sound { { "setFromJSON", 1 }, { "get", 1 }, { "set", 2 }, { "getRange", 1 },
                                      { "deleteSample", 0 }, { "duplicateSample", 0 }, { "loadIntoBufferArray", 0 },
                                      { "replaceAudioFile", 1 }, { "refersToSameSample", 1 }, { "getSampleRate", 0 },
                                      { "getCustomProperties", 0 } };

    const std::vector<Method> routingManager { { "getCable", 1 }, { "connectToOSC", 2 }, { "sendOSCMessage", 2 },
                                               { "addOSCCallback", 2 } };

    // setRangeWithSkew and setRangeWithStep both take three arguments and must stay in this order,
    // as slots 0 and 1, ahead of connectToMacroControl at 2 and connectToModuleParameter at 3.
    const std::vector<Method> cable { { "getValue", 0 }, { "getValueNormalised", 0 }, { "setValue", 1 },
                                      { "setValueNormalised", 1 }, { "setRange", 2 }, { "setRangeWithSkew", 3 },
                                      { "setRangeWithStep", 3 }, { "registerCallback", 2 },
                                      { "connectToMacroControl", 3 }, { "connectToGlobalModulator", 2 },
                                      { "connectToModuleParameter", 3 } };

    const std::vector<Method> macroHandler { { "getMacroDataObject", 0 }, { "setMacroDataFromObject", 1 },
                                             { "setUpdateCallback", 1 }, { "setExclusiveMode", 1 } };

    // setExclusiveMode precedes setUpdateCallback here, giving slots 2 and 3; the macro handler
    // list has them the other way round, as 2 and 1.
    const std::vector<Method> automationHandler { { "getAutomationDataObject", 0 }, { "setAutomationDataFromObject", 1 },
                                                  { "setControllerNumbersInPopup", 1 }, { "setExclusiveMode", 1 },
                                                  { "setUpdateCallback", 1 }, { "setConsumeAutomatedControllers", 1 },
                                                  { "setControllerNumberNames", 2 } };

    // create is the only entry with four arguments and so expects slot 0 of that count, despite
    // being second in the list.
    const std::vector<Method> builder { { "clear", 0 }, { "create", 4 }, { "get", 2 }, { "getExisting", 1 },
                                        { "setAttributes", 2 }, { "flush", 0 }, { "clearChildren", 2 },
                                        { "connectToScript", 2 } };

    const std::vector<Method> errorHandler { { "setErrorCallback", 1 }, { "setCustomMessageToShow", 2 },
                                             { "clearErrorLevel", 1 }, { "clearAllErrors", 0 }, { "getErrorMessage", 0 },
                                             { "getNumActiveErrors", 0 }, { "getCurrentErrorLevel", 0 },
                                             { "simulateErrorEvent", 1 } };

    // setSoundProperty is the only entry with three arguments and expects slot 0 there. The long
    // run of one-argument methods is the sensitive part: an entry inserted among them shifts the
    // expected slot of the later ones.
    const std::vector<Method> sampler {
        { "enableRoundRobin", 1 }, { "setActiveGroup", 1 }, { "getActiveRRGroup", 0 }, { "setRRGroupVolume", 2 },
        { "setMultiGroupIndex", 2 }, { "getRRGroupsForMessage", 2 }, { "refreshRRMap", 0 }, { "selectSounds", 1 },
        { "getNumSelectedSounds", 0 }, { "setSoundPropertyForSelection", 2 }, { "setSoundPropertyForAllSamples", 2 },
        { "getSoundProperty", 2 }, { "setSoundProperty", 3 }, { "purgeMicPosition", 2 }, { "purgeSampleSelection", 1 },
        { "getMicPositionName", 1 }, { "getNumMicPositions", 0 }, { "isMicPositionPurged", 1 }, { "refreshInterface", 0 },
        { "loadSampleMap", 1 }, { "getCurrentSampleMapId", 0 }, { "getSampleMapList", 0 }, { "getNumAttributes", 0 },
        { "getAttribute", 1 }, { "getAttributeId", 1 }, { "getAttributeIndex", 1 }, { "setAttribute", 2 },
        { "isNoteNumberMapped", 1 }, { "loadSampleForAnalysis", 1 }, { "loadSfzFile", 1 }, { "setUseStaticMatrix", 1 },
        { "setSortByRRGroup", 1 }, { "createSelection", 1 }, { "createSelectionFromIndexes", 1 },
        { "createSelectionWithFilter", 1 }, { "createListFromGUISelection", 0 }, { "createListFromScriptSelection", 0 },
        { "saveCurrentSampleMap", 1 }, { "parseSampleFile", 1 }, { "importSamples", 2 }, { "clearSampleMap", 0 },
        { "setGUISelection", 2 }, { "loadSampleMapFromJSON", 1 }, { "loadSampleMapFromBase64", 1 },
        { "getSampleMapAsBase64", 0 }, { "getAudioWaveformContentAsBase64", 1 }, { "setTimestretchRatio", 1 },
        { "setTimestretchOptions", 1 }, { "getTimestretchOptions", 0 },
    };

    // The lambdas capture nothing and run only when the test calls create with its rig. Module
    // handles get a null module, data objects get index 0, and the managers and handlers get the
    // rig's controller, so registration is checked without building a module tree. Lists with a
    // single method are written in place.
    return {
        { "Sampler", [](Rig& r) { return new ScriptingApi::Sampler(r.processor, nullptr); }, sampler },
        { "Modulator", [](Rig& r) { return new ScriptingModulator(r.processor, nullptr); }, modulator },
        { "Effect", [](Rig& r) { return new ScriptingEffect(r.processor, nullptr); }, effect },
        { "ChildSynth", [](Rig& r) { return new ScriptingSynth(r.processor, nullptr); }, synth },
        { "MidiProcessor", [](Rig& r) { return new ScriptingMidiProcessor(r.processor, nullptr); }, midiProcessor },
        { "AudioSampleProcessor", [](Rig& r) { return new ScriptingAudioSampleProcessor(r.processor, nullptr); },
          audioSampleProcessor },
        { "SlotFX", [](Rig& r) { return new ScriptingSlotFX(r.processor, nullptr); }, slot },
        { "RoutingMatrix", [](Rig& r) { return new ScriptRoutingMatrix(r.processor, nullptr); }, matrix },
        { "TableProcessor", [](Rig& r) { return new ScriptingTableProcessor(r.processor, nullptr); }, tableProcessor },
        { "SliderPackProcessor", [](Rig& r) { return new ScriptSliderPackProcessor(r.processor, nullptr); },
          { { "getSliderPack", 1 } } },
        { "DisplayBufferSource", [](Rig& r) { return new ScriptDisplayBufferSource(r.processor, nullptr); },
          { { "getDisplayBuffer", 1 } } },
        { "AudioFile", [](Rig& r) { return new ScriptAudioFile(r.processor, 0); }, audioFile },
        { "RingBuffer", [](Rig& r) { return new ScriptRingBuffer(r.processor, 0); }, ringBuffer },
        { "Table", [](Rig& r) { return new ScriptTableData(r.processor, 0); }, table },
        { "SliderPackData", [](Rig& r) { return new ScriptSliderPackData(r.processor, 0); }, sliderPack },
        { "Sample", [](Rig& r) { return new ScriptingSamplerSound(r.processor, nullptr, nullptr); }, sound },
        { "GlobalRoutingManager", [](Rig& r) { return new GlobalRoutingManagerReference(r.processor, &r.mc); },
          routingManager },
        { "GlobalCable",
          [](Rig& r) {
              using Manager = scriptnode::routing::GlobalRoutingManager;
              // The cable has to exist before a reference to it can be built, so it is requested
              // from the manager under the id "c". This local slot is unrelated to the method list
              // of the same name outside the lambda, and it holds the cable until the reference
              // has been constructed.
              auto slot = Manager::getOrCreate(&r.mc)->getSlotBase("c", Manager::SlotBase::SlotType::Cable);
              // The slot is handed out as its base type; the cast gives null if it is not a cable.
              return new GlobalCableReference(r.processor, dynamic_cast<Manager::Cable*>(slot.get()));
          },
          cable },
        { "MacroHandler", [](Rig& r) { return new ScriptedMacroHandler(r.processor, &r.mc); }, macroHandler },
        { "MidiAutomationHandler", [](Rig& r) { return new ScriptedMidiAutomationHandler(r.processor, &r.mc); },
          automationHandler },
        { "Builder", [](Rig& r) { return new ScriptBuilder(r.processor, &r.mc); }, builder },
        { "ErrorHandler", [](Rig& r) { return new ScriptErrorHandler(r.processor, &r.mc); }, errorHandler },
    };
}
} // namespace

// Every script method the wrapper tables give is registered with its argument count, nothing else
// is, and methods of one argument count keep their order, so the interpreter finds each at its slot.
TEST(ObjectMethodTables, EveryObjectRegistersItsMethodsWithTheirArgumentCountsInOrder)
{
    // Declared outside the loop so that it outlives the objects built from its processor and
    // controller; they all share this one rig.
    ScriptRig rig;

    // The loop keeps the returned temporary vector alive until it ends, so the reference t stays
    // valid.
    for (const auto& t : methodTables())
    {
        SCOPED_TRACE(t.objectName);
        // The var holds a counted reference to the new object and releases it at the end of the
        // iteration, also when the ASSERT below leaves the test early.
        juce::var holder(t.create(rig));
        // The var hands back a general reference-counted pointer, hence the cast. A null here ends
        // the whole test, so the remaining tables are not checked in that run.
        auto* object = dynamic_cast<ApiClass*>(holder.getObject());
        ASSERT_NE(object, nullptr);

        // Next expected slot for each argument count, indexed from 0 to maxArguments inclusive,
        // hence the extra element. It is declared inside the loop so that numbering restarts at 0
        // for each object. The counter is chosen by the listed argument count, not the reported
        // one, and advances even when a comparison fails.
        int expectedSlot[ApiClass::maxArguments + 1] = {};

        for (const auto& m : t.methods)
        {
            // No listed method expects -1 as a slot, so this start value separates a name that was
            // not found from slot 0, which is valid.
            int slot = -1, numArgs = -1;
            object->findFunction(m.name, slot, numArgs);
            EXPECT_NE(slot, -1) << m.name << " is not registered";
            EXPECT_EQ(numArgs, m.numArgs) << m.name;

            // Each table of one argument count fills in registration order.
            if (juce::isPositiveAndBelow(m.numArgs, ApiClass::maxArguments + 1))
                EXPECT_EQ(slot, expectedSlot[m.numArgs]++) << m.name;
        }

        // The loop above cannot notice a registered method that the list omits, so the names are
        // now compared in the other direction.
        juce::Array<juce::Identifier> names;
        object->collectFunctionNames(names);
        // Unlisted names are gathered first, so that a single failure message shows all of them
        // for this object.
        juce::StringArray extra;

        for (const auto& n : names)
        {
            // Compares names only; argument counts and slots of the listed methods were already
            // checked above.
            const auto listed = std::any_of(t.methods.begin(), t.methods.end(),
                                            [&](const Method& m) { return n.toString() == m.name; });
            if (! listed)
                extra.add(n.toString());
        }

        EXPECT_TRUE(extra.isEmpty()) << "not in the table: " << extra.joinIntoString(", ");
    }
}
