#include "modules/midi/builtin/CCSwapper.h"

namespace mivo
{
CCSwapper::CCSwapper(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth)
    : HardcodedScriptProcessor(mc, id, ownerSynth)
{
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
}

void CCSwapper::onController()
{
    auto* e = getEvent();

    // Only controllers carry a number field that a knob can name.
    if (! e->isController())
        return;

    const double n = e->getControllerNumber();
    const double first = valueOf(firstKnob);
    const double second = valueOf(secondKnob);

    if (n == first)
        e->setControllerNumber((int) second);
    else if (n == second)
        e->setControllerNumber((int) first);
}
} // namespace mivo
