// Input: mode byte, then the XML text of a built-in MIDI processor's state as a preset file
// carries it (read by the preset files' reader). The mode value mod 8 picks the type in the
// factory's order: legato, CC swapper, release trigger, CC to note, channel filter, channel
// setter, MIDI muter, arpeggiator. The module is made by the sound generator's factory, restored
// from the tree (its "Content" values then run through its control callback), exported again
// and given a few notes, controllers and a timer event of its slot.

#include "FuzzSupport.h"

#include "controller/MainController.h"
#include "scripting/modules/builtin/HardcodedScriptFactoryType.h"
#include "scripting/modules/builtin/HardcodedScriptProcessor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "presets/UserPresetIO.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    auto* root = getSharedController().getMainSynthChain();

    ScopedRunFolder run;
    const auto file = run.folder.getChildFile("State.preset");
    writeFile(file, input.data, input.size);
    const auto xml = UserPresetIO::readPresetXml(file);

    if (xml == nullptr)
        return 0;

    const auto tree = juce::ValueTree::fromXml(*xml);
    HardcodedScriptFactoryType factory(root);
    std::unique_ptr<Processor> module(factory.createProcessor(HardcodedScriptFactoryType::firstCombinedIndex + input.mode % 8, "Fuzz"));
    auto* p = dynamic_cast<HardcodedScriptProcessor*>(module.get());

    if (p == nullptr)
        return 0;

    p->restoreFromValueTree(tree);
    juce::ignoreUnused(p->exportAsValueTree().toXmlString());

    for (int i = 0; i < 24; ++i)
    {
        MivoEvent e;

        switch (i % 4)
        {
            case 0: e = MivoEvent(juce::MidiMessage::noteOn(1 + i % 16, 30 + i * 3, (uint8_t) (1 + i * 5))); break;
            case 1: e = MivoEvent(juce::MidiMessage::controllerEvent(1 + i % 16, i * 5, 127 - i)); break;
            case 2: e = MivoEvent(juce::MidiMessage::noteOff(1 + i % 16, 30 + (i - 2) * 3)); break;
            default: e = MivoEvent::createTimerEvent((uint8_t) juce::jmax(0, p->getTimerSlot()), i * 8); break;
        }

        e.setEventId((uint16_t) (i + 1));
        p->processMivoEvent(e);
    }

    MivoEvent allOff(MivoEvent::Type::AllNotesOff, 0, 0);
    p->processMivoEvent(allOff);

    // Attributes from outside (host automation, scripts) go through the same callback.
    for (int i = 0; i < p->getNumParameters(); ++i)
        p->setAttribute(i, p->getAttribute(i) + 1.0f, juce::dontSendNotification);

    module.reset();
    dispatchPendingMessages();
    return 0;
}
