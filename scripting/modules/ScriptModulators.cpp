/*
 * Runs user scripts, and the node networks they attach, as three kinds of modulation source: one
 * value per starting voice, one monophonic signal, and one envelope per voice. Compiling a script
 * makes a new set of script objects before they are registered with the engine. Each event is
 * bound to the message object for the length of its handler, so the callbacks run there read the
 * event through it. In the two signal classes the network, when there is one, fills the blocks at
 * an eighth of the audio rate.
 */
#include "scripting/modules/ScriptModulators.h"

#include "modules/core/FactoryType.h"
#include "modules/synths/ModulatorSynth.h"

#include <optional>

namespace mivo
{
// The message has to be made first, because the Synth object is given a pointer to it. Both casts
// can give null: for a modulator that is no ScriptEngineOwner, or one without a ModulatorSynth
// above it.
void ModulatorScriptObjects::create(Processor& modulator)
{
    auto* mc = modulator.getMainController();
    auto* owner = dynamic_cast<ScriptEngineOwner*>(&modulator);
    message = new ScriptingApi::Message(owner, mc);
    synth = new ScriptingApi::Synth(owner, message.get(), dynamic_cast<ModulatorSynth*>(modulator.findParentProcessor(true)));
    this->modulator = new ScriptingApi::ModulatorApi(&modulator);
}

void ModulatorScriptObjects::clear()
{
    message = nullptr;
    synth = nullptr;
    modulator = nullptr;
}

// The optional belongs to the caller, so the binding lasts until the caller's scope ends and
// covers the callbacks run after this call. Without a message it stays empty and the note is not
// counted either.
void ModulatorScriptObjects::bind(std::optional<ScriptingApi::Message::ScopedBinding>& binding, const MivoEvent& e)
{
    if (message == nullptr)
        return;

    binding.emplace(*message, e);

    if (synth != nullptr)
        synth->handleNoteCounter(e);
}

// Voice start ----------------------------------------------------------------------------------

using JVS = JavascriptVoiceStartModulator;

JVS::JavascriptVoiceStartModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : VoiceStartModulator(mc, id, numVoices, m), ScriptedModule(mc, onControl)
{
    // Keep the snippets in the order of the Callback enum, because hasCode, runCallback and
    // setCallbackParameter address them by those numbers.
    addSnippet("onInit");
    addSnippet("onVoiceStart", "voiceIndex");
    addSnippet("onVoiceStop", "voiceIndex");
    addSnippet("onController");
    addSnippet("onControl", "number value");

    finaliseScriptedModule({ "contentShown", "onInitOpen", "onVoiceStartOpen", "onVoiceStopOpen", "onControllerOpen",
                             "onControlOpen", "externalPopupShown" });
}

JVS::~JavascriptVoiceStartModulator()
{
    // Done in the destructor body because members are destroyed before base classes: by the time
    // ~ScriptedModule runs, the objects are already gone.
    releaseScript();
    objects.clear();
}

void JVS::registerApiClasses()
{
    objects.create(*this);
    registerCommonObjects(false, { objects.message.get() }, { objects.modulator.get(), objects.synth.get() });
}

// A script that returns 0.4 for voice 3 sets voiceValues[3], unsavedValue and the output to 0.4.
// Without code in onVoiceStart the same steps use the currentValue left from before.
void JVS::startVoice(int voiceIndex, const MivoEvent&)
{
    if (hasCode(onVoiceStart))
    {
        // The script shapes the voice from neutral values, whatever an earlier note left there.
        if (objects.synth != nullptr)
        {
            objects.synth->setVoiceGainValue(voiceIndex, 1.0);
            objects.synth->setVoicePitchValue(voiceIndex, 1.0);
        }

        engine->setCallbackParameter(onVoiceStart, 0, voiceIndex);
        currentValue = (float) (double) runCallback(onVoiceStart);
    }

    if (voiceIndex >= 0 && (size_t) voiceIndex < voiceValues.size())
        voiceValues[(size_t) voiceIndex] = currentValue;

    unsavedValue = currentValue;
    setOutputValue(currentValue);

    if (resetFlag)
        currentValue = -1.0f;
}

// Note-ons reach bind and are counted, but run no callback here; onVoiceStart runs from
// startVoice.
void JVS::handleMivoEvent(const MivoEvent& e)
{
    if (objects.message == nullptr)
        return;

    std::optional<ScriptingApi::Message::ScopedBinding> binding;
    objects.bind(binding, e);

    if (e.isNoteOff())
    {
        // Always 0: the modulator does not know which voice the note-off ends.
        engine->setCallbackParameter(onVoiceStop, 0, 0);
        runCallback(onVoiceStop);
    }
    else if (e.getType() == MivoEvent::Type::Controller)
        runCallback(onController);
}

juce::ValueTree JVS::exportAsValueTree() const
{
    auto v = VoiceStartModulator::exportAsValueTree();
    saveScriptedState(v);
    return v;
}

void JVS::restoreFromValueTree(const juce::ValueTree& v)
{
    VoiceStartModulator::restoreFromValueTree(v);
    restoreScriptedState(v);
}

// Time variant ---------------------------------------------------------------------------------

using JTV = JavascriptTimeVariantModulator;

JTV::JavascriptTimeVariantModulator(MainController* mc, const juce::String& id, Modulation::Mode m)
    : TimeVariantModulator(mc, id, m), ScriptedModule(mc, onControl), scriptnode::DspNetwork::Holder(mc),
      buffer(new juce::VariantBuffer(0))
{
    addSnippet("onInit");
    addSnippet("prepareToPlay", "sampleRate samplesPerBlock");
    addSnippet("processBlock", "buffer");
    addSnippet("onNoteOn");
    addSnippet("onNoteOff");
    addSnippet("onController");
    addSnippet("onControl", "number value");

    finaliseScriptedModule({ "contentShown", "onInitOpen", "prepareToPlayOpen", "processBlockOpen", "onNoteOnOpen",
                             "onNoteOffOpen", "onControllerOpen", "onControlOpen", "externalPopupShown" });
}

JTV::~JavascriptTimeVariantModulator()
{
    releaseScript();
    objects.clear();
    clearAllNetworks();
}

void JTV::registerApiClasses()
{
    objects.create(*this);
    registerCommonObjects(true, { objects.message.get() }, { objects.modulator.get(), objects.synth.get() });
}

// With a network of 3 parameters, index 5 gives 0.0 and does not fall back to the interface
// components.
float JTV::getAttribute(int index) const
{
    if (auto* n = getActiveNetwork())
    {
        auto& h = n->getNetworkParameterHandler();
        return index < h.getNumParameters() ? h.getParameter(index) : 0.0f;
    }

    return getControlValue(index);
}

// Also runs after every compilation, so a newly attached network and a new prepareToPlay callback
// get the current rate at once.
void JTV::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay(sampleRate, samplesPerBlock);

    if (auto* n = getProcessingNetwork())
    {
        n->setNumChannels(1);
        // The network runs at the control rate: 48000 Hz and 512 samples become 6000 Hz and 64.
        // The callback below gets the undivided figures.
        n->prepareToPlay(sampleRate / 8.0, samplesPerBlock / 8);
    }

    if (hasCode(prepareToPlayCallback))
    {
        engine->setCallbackParameter(prepareToPlayCallback, 0, sampleRate);
        engine->setCallbackParameter(prepareToPlayCallback, 1, samplesPerBlock);
        runCallback(prepareToPlayCallback);
    }
}

void JTV::calculateBlock(int startIndex, int numValues)
{
    // The range must fit as a whole: with 64 samples in internalBuffer, start 48 and 32 values
    // make 80, so the call does nothing and the output value stays as it was.
    if (numValues <= 0 || startIndex < 0 || startIndex + numValues > internalBuffer.getNumSamples())
        return;

    float* values = getValueBuffer() + startIndex;

    if (auto* n = getProcessingNetwork())
    {
        // The network gets this memory as input and output, so old values would otherwise be fed
        // in as its signal.
        juce::FloatVectorOperations::clear(values, numValues);
        float* channels[1] = { values };
        scriptnode::ProcessDataDyn d(channels, numValues, 1);

        // Skips the block (it stays at zero) while another thread changes the network.
        n->process(d);
        juce::FloatVectorOperations::clip(values, values, 0.0f, 1.0f, numValues);
    }
    else if (hasCode(processBlockCallback) && ! lastResultFailed())
    {
        if (auto* b = VariantBufferHelpers::getBuffer(buffer))
            b->referToData(values, numValues);

        engine->setCallbackParameter(processBlockCallback, 0, buffer);
        runCallback(processBlockCallback);
    }

    // The first value stands for the whole block. With neither a network nor a runnable callback,
    // the values are used as they were found.
    setOutputValue(values[0]);
}

void JTV::handleMivoEvent(const MivoEvent& e)
{
    // Comes before the message check, so a network gets its events even when there are no script
    // objects.
    if (auto* n = getProcessingNetwork())
    {
        auto copy = e;
        n->handleMivoEvent(copy);
    }

    if (objects.message == nullptr)
        return;

    std::optional<ScriptingApi::Message::ScopedBinding> binding;
    objects.bind(binding, e);

    switch (e.getType())
    {
        case MivoEvent::Type::NoteOn: runCallback(onNoteOn); break;
        case MivoEvent::Type::NoteOff: runCallback(onNoteOff); break;
        case MivoEvent::Type::Controller: runCallback(onController); break;
        default: break;
    }
}

juce::ValueTree JTV::exportAsValueTree() const
{
    auto v = TimeVariantModulator::exportAsValueTree();
    saveScriptedState(v);
    return v;
}

void JTV::restoreFromValueTree(const juce::ValueTree& v)
{
    TimeVariantModulator::restoreFromValueTree(v);
    restoreScriptedState(v);
}

// Envelope -------------------------------------------------------------------------------------

using JEM = JavascriptEnvelopeModulator;

JEM::JavascriptEnvelopeModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : EnvelopeModulator(mc, id, numVoices, m), ScriptedModule(mc, onControl), scriptnode::DspNetwork::Holder(mc)
{
    addSnippet("onInit");
    addSnippet("onControl", "number value");

    finaliseScriptedModule({ "contentShown", "onInitOpen", "onControlOpen", "externalPopupShown" });

    // A voice index is also the index into states. The base constructor could not fill the list
    // with this type, as virtual calls there do not reach the override in this class, and stateOf
    // relies on the type for its static_cast.
    for (int i = 0; i < getVoiceAmount(); ++i)
        states.add(createSubclassedState(i));

    // Before any script exists: the networks it makes end voices here.
    setVoiceKiller(this);
}

JEM::~JavascriptEnvelopeModulator()
{
    releaseScript();
    objects.clear();
    // The list was filled for voices of these networks, so it is emptied while they still exist.
    voices.clear();
    clearAllNetworks();
}

void JEM::registerApiClasses()
{
    objects.create(*this);
    registerCommonObjects(true, { objects.message.get() }, { objects.modulator.get() });
    registerSettingsAndFileSystem();
    engine->registerApiClass(objects.synth.get());
}

// The first numEnvelopeParameters indices belong to the base class. With 2 of them, index 3 is
// parameter 1 of the network or the interface.
float JEM::getAttribute(int index) const
{
    return index < numEnvelopeParameters ? EnvelopeModulator::getAttribute(index) : parameters.direct().getParameter(index - numEnvelopeParameters);
}

void JEM::setInternalAttribute(int index, float value)
{
    if (index < numEnvelopeParameters)
        EnvelopeModulator::setInternalAttribute(index, value);
    else
        parameters.direct().setParameter(index - numEnvelopeParameters, value);
}

juce::Identifier JEM::getIdentifierForParameterIndex(int index) const
{
    if (index < numEnvelopeParameters)
        return EnvelopeModulator::getIdentifierForParameterIndex(index);

    return parameters.direct().getParameterId(index - numEnvelopeParameters);
}

int JEM::getParameterIndexForIdentifier(const juce::Identifier& id) const
{
    for (int i = 0; i < numEnvelopeParameters; ++i)
        if (EnvelopeModulator::getIdentifierForParameterIndex(i) == id)
            return i;

    const int index = parameters.direct().getParameterIndexForIdentifier(id);
    // Without the test a miss would turn from -1 into a valid index: -1 + 2 = 1.
    return index >= 0 ? index + numEnvelopeParameters : -1;
}

void JEM::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay(sampleRate, samplesPerBlock);

    if (auto* n = getProcessingNetwork())
    {
        n->setNumChannels(1);
        n->prepareToPlay(sampleRate / 8.0, samplesPerBlock / 8);
    }
}

void JEM::handleMivoEvent(const MivoEvent& e)
{
    // No script callback follows; the binding stays in place while the voice list handles the
    // event.
    std::optional<ScriptingApi::Message::ScopedBinding> binding;
    objects.bind(binding, e);

    if (auto* n = getProcessingNetwork())
        if (auto* handler = getPolyHandler(n))
            voices.handleEvent(*n, *handler, e);
}

float JEM::startVoice(int voiceIndex)
{
    // Set before the network starts its voice: if the network ended it at once through resetVoice,
    // a later store would mark the ended voice as playing.
    if (auto* s = stateOf(voiceIndex))
        s->active.store(1);

    if (auto* n = getProcessingNetwork())
        if (auto* handler = getPolyHandler(n))
            voices.startVoice(*n, *handler, voiceIndex, getVoiceStartEvent());

    return 0.0f;
}

bool JEM::isPlaying(int voiceIndex) const
{
    auto* s = stateOf(voiceIndex);
    return s != nullptr && s->active.load() != 0;
}

void JEM::reset(int voiceIndex)
{
    EnvelopeModulator::reset(voiceIndex);
    resetVoice(false, voiceIndex);
}

void JEM::calculateBlock(int voiceIndex, float* values, int startIndex, int numValues)
{
    auto* n = getProcessingNetwork();
    auto* handler = n != nullptr ? getPolyHandler(n) : nullptr;

    // Without a network or its handler the caller's values stay untouched, and the first of them
    // still becomes the output value.
    if (handler != nullptr && numValues > 0)
    {
        float* block = values + startIndex;
        juce::FloatVectorOperations::clear(block, numValues);
        float* channels[1] = { block };
        scriptnode::ProcessDataDyn d(channels, numValues, 1);

        // Selects the voice whose state the nodes use, and has to stay alive until process
        // returns.
        snex::Types::PolyHandler::ScopedVoiceSetter sv(*handler, voiceIndex);
        n->process(d);
    }

    if (numValues > 0)
        setOutputValue(values[startIndex]);
}

// With allVoices the index is ignored. This can run in the middle of calculateBlock, as the
// network calls it while processing. Flag and list entry are cleared together, so isPlaying and
// the voice list agree.
void JEM::resetVoice(bool allVoices, int voiceIndex)
{
    if (allVoices)
    {
        for (int i = 0; i < states.size(); ++i)
            stateOf(i)->active.store(0);

        voices.clear();
        return;
    }

    if (auto* s = stateOf(voiceIndex))
        s->active.store(0);

    voices.removeVoice(voiceIndex);
}

int JEM::getNumActiveVoices() const
{
    int n = 0;

    // Counts the flags and not the list entries, so voices started without a network are included.
    for (int i = 0; i < states.size(); ++i)
        n += isPlaying(i) ? 1 : 0;

    return n;
}

juce::ValueTree JEM::exportAsValueTree() const
{
    auto v = EnvelopeModulator::exportAsValueTree();
    saveScriptedState(v);
    return v;
}

void JEM::restoreFromValueTree(const juce::ValueTree& v)
{
    EnvelopeModulator::restoreFromValueTree(v);
    restoreScriptedState(v);
}

namespace
{
// Numbers out of range go to the nearest end: -2 becomes 0 and 7 becomes 3.
Modulation::Mode modeOf(const ModuleCatalogue::CreateArgs& a)
{
    return Modulation::Mode(juce::jlimit(0, 3, a.modulationMode));
}

// The constant below runs this constructor during static initialisation. The lambdas capture
// nothing and return a new object as a raw pointer, so whoever calls them has to take ownership.
struct ScriptModulatorRegistrations
{
    ScriptModulatorRegistrations()
    {
        using C = ModuleCatalogue;
        C::registerType(C::VoiceStartModulators, JVS::getTypeName(), "Script Voice Start Modulator",
                        [](const C::CreateArgs& a) -> Processor* { return new JVS(a.mc, a.id, a.numVoices, modeOf(a)); });
        C::registerType(C::TimeVariantModulators, JTV::getTypeName(), "Script Time Variant Modulator",
                        [](const C::CreateArgs& a) -> Processor* { return new JTV(a.mc, a.id, modeOf(a)); });
        C::registerType(C::EnvelopeModulators, JEM::getTypeName(), "Script Envelope Modulator",
                        [](const C::CreateArgs& a) -> Processor* { return new JEM(a.mc, a.id, a.numVoices, modeOf(a)); });
    }
};

const ScriptModulatorRegistrations scriptModulatorRegistrations;
} // namespace
} // namespace mivo
