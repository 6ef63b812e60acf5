#include "scripting/modules/builtin/CCToNoteProcessor.h"

#include "sampler/module/ModulatorSampler.h"

namespace mivo
{
CCToNoteProcessor::CCToNoteProcessor(MainController* mc, const juce::String& id, ModulatorSynth* ownerSynth)
    : HardcodedScriptProcessor(mc, id, ownerSynth)
{
    setEventCallbacks(NoteOnCallback | NoteOffCallback | ControllerCallback);
    runOnInit();
}

void CCToNoteProcessor::onInit()
{
    lastNote = -1;
    groupCount.store(1);
    lastGroup = 0;
    currentGroup = 0;
    selectedCC.store(0);
    alternate = false;
    random.setSeedRandomly();

    getContent()->setHeight(80);

    bypassButton = add<ScriptingApi::Content::ScriptButton>("Bypass", 0, 0);
    ccSelector = add<ScriptingApi::Content::ScriptComboBox>("ccSelector", 309, 15);

    if (ccSelector->getItems().size() != 126)
    {
        ccSelector->set("items", "");

        for (int i = 1; i <= 126; ++i)
            ccSelector->addItem("CC " + juce::String(i));
    }

    // A generator that is no sampler reports this and keeps going.
    getSamplerObject()->enableRoundRobin(false);
}

void CCToNoteProcessor::onNoteOn()
{
    auto* e = getEvent();
    lastNote = e->getNoteNumber();
    e->ignoreEvent(true);
}

void CCToNoteProcessor::onNoteOff()
{
    auto* e = getEvent();
    e->ignoreEvent(true);

    if (e->getNoteNumber() == lastNote)
        lastNote = -1;
}

int CCToNoteProcessor::drawGroupPair()
{
    const int count = groupCount.load();
    const auto draw = [this, count] {
        const float r = juce::jmin(random.nextFloat(), 0.9999999f);
        return juce::roundToInt(r * (float) count * 0.5f);
    };

    int g = draw();

    // With fewer than two groups every draw may match the last one: take the draw as it is.
    if (count >= 2)
        for (int attempt = 0; g == lastGroup && attempt < 1000; ++attempt)
            g = draw();

    return g;
}

void CCToNoteProcessor::onController()
{
    auto* e = getEvent();

    if (lastNote == -1 || e->getControllerNumber() != selectedCC.load())
        return;

    if (valueOf(bypassButton) < 0.5)
    {
        const bool wasAlternate = alternate;
        alternate = ! alternate;

        if (wasAlternate)
        {
            currentGroup = drawGroupPair();
            lastGroup = currentGroup;
        }

        selectGroup(alternate ? currentGroup * 2 + 2 : currentGroup * 2 + 1);
    }

    const int velocity = e->isPitchWheel() ? e->getPitchBendValue() : e->getControllerValue();

    // Sampler.playNote refuses 0 and values above 127: refused here without forming its report
    // on the audio thread.
    if (velocity < 1 || velocity > 127)
        return;

    getSynthObject()->addNoteOnChecked(1, lastNote, velocity, 0, 0);
}

void CCToNoteProcessor::selectGroup(int group)
{
    // What Sampler.setActiveGroup refuses is refused here first, so no report text is formed
    // on the audio thread.
    auto* s = getSamplerObject()->getSampler();

    if (s == nullptr || s->isRoundRobinEnabled() || group > s->getRRGroupAmount())
        return;

    getSamplerObject()->setActiveGroup(group);
}

void CCToNoteProcessor::onControl(ScriptComponent* c, const juce::var& value)
{
    auto* owner = getOwnerSoundGenerator();
    groupCount.store(owner != nullptr ? (int) owner->getAttribute(7) : -1);

    if (c == bypassButton)
        getSamplerObject()->enableRoundRobin((double) value > 0.5);
    else if (c == ccSelector)
        selectedCC.store((int) (double) value);
}
} // namespace mivo
