#include "scripting/modules/builtin/CCSwapper.h"

namespace mivo
{
CCSwapper::CCSwapper(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth)
    : HardcodedScriptProcessor(mc, id, ownerSynth)
{
    // The swap reads and writes only the event itself, and needs none of the callbacks.
    setCallbacksUseScriptObjects(false);
    setEventCallbacks(0);
    runOnInit();
}

void CCSwapper::onInit()
{
    getContent()->setHeight(50);
    getContent()->setName("CC Swapper");

    firstKnob = add<ScriptingApi::Content::ScriptSlider>("FirstCC", 0, 0);
    firstKnob->setRange(0, 127, 1);

    secondKnob = add<ScriptingApi::Content::ScriptSlider>("SecondCC", 140, 0);
    secondKnob->setRange(0, 127, 1);

    first.store(valueOf(firstKnob));
    second.store(valueOf(secondKnob));
}

void CCSwapper::onControl(ScriptComponent* c, const juce::var& value)
{
    if (c == firstKnob)
        first.store((double) value);
    else if (c == secondKnob)
        second.store((double) value);
}

void CCSwapper::processMivoEvent(MivoEvent& e)
{
    // Only controllers carry a number field that a knob can name.
    if (! e.isController())
    {
        HardcodedScriptProcessor::processMivoEvent(e);
        return;
    }

    e.ignoreEvent(false);

    const double n = e.getControllerNumber();
    const double a = first.load();
    const double b = second.load();

    if (n == a)
        e.setControllerNumber((int) b);
    else if (n == b)
        e.setControllerNumber((int) a);
}
} // namespace mivo
