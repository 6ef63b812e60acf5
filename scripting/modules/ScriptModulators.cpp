#include "scripting/modules/ScriptModulators.h"

#include "modules/core/FactoryType.h"

namespace mivo
{
// Voice start ----------------------------------------------------------------------------------

using JVS = JavascriptVoiceStartModulator;

JVS::JavascriptVoiceStartModulator(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m)
    : VoiceStartModulator(mc, id, numVoices, m), ScriptedModule(mc, onControl)
{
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
    releaseScript();
    messageObject = nullptr;
}

void JVS::registerApiClasses()
{
    messageObject = new ScriptingApi::Message(this, getMainController());
    registerCommonObjects(false);
    engine->registerApiClass(messageObject.get());
}

void JVS::startVoice(int voiceIndex, const MivoEvent&)
{
    if (hasCode(onVoiceStart))
    {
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

void JVS::handleMivoEvent(const MivoEvent& e)
{
    if (messageObject == nullptr)
        return;

    ScriptingApi::Message::ScopedBinding binding(*messageObject, e);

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
    messageObject = nullptr;
    clearAllNetworks();
}

void JTV::registerApiClasses()
{
    messageObject = new ScriptingApi::Message(this, getMainController());
    registerCommonObjects(true);
    engine->registerApiClass(messageObject.get());
}

float JTV::getAttribute(int index) const
{
    if (auto* n = getActiveNetwork())
    {
        auto& h = n->getNetworkParameterHandler();
        return index < h.getNumParameters() ? h.getParameter(index) : 0.0f;
    }

    return getControlValue(index);
}

void JTV::prepareToPlay(double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay(sampleRate, samplesPerBlock);

    if (auto* n = getProcessingNetwork())
    {
        n->setNumChannels(1);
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
    if (numValues <= 0 || startIndex < 0 || startIndex + numValues > internalBuffer.getNumSamples())
        return;

    float* values = getValueBuffer() + startIndex;

    if (auto* n = getProcessingNetwork())
    {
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

    setOutputValue(values[0]);
}

void JTV::handleMivoEvent(const MivoEvent& e)
{
    if (auto* n = getProcessingNetwork())
    {
        auto copy = e;
        n->handleMivoEvent(copy);
    }

    if (messageObject == nullptr)
        return;

    ScriptingApi::Message::ScopedBinding binding(*messageObject, e);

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

namespace
{
Modulation::Mode modeOf(const ModuleCatalogue::CreateArgs& a)
{
    return Modulation::Mode(juce::jlimit(0, 3, a.modulationMode));
}

struct ScriptModulatorRegistrations
{
    ScriptModulatorRegistrations()
    {
        using C = ModuleCatalogue;
        C::registerType(C::VoiceStartModulators, JVS::getTypeName(), "Script Voice Start Modulator",
                        [](const C::CreateArgs& a) -> Processor* { return new JVS(a.mc, a.id, a.numVoices, modeOf(a)); });
        C::registerType(C::TimeVariantModulators, JTV::getTypeName(), "Script Time Variant Modulator",
                        [](const C::CreateArgs& a) -> Processor* { return new JTV(a.mc, a.id, modeOf(a)); });
    }
};

const ScriptModulatorRegistrations scriptModulatorRegistrations;
} // namespace
} // namespace mivo
