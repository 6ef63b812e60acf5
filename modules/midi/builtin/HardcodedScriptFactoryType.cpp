#include "modules/midi/builtin/HardcodedScriptFactoryType.h"

#include "modules/midi/builtin/Arpeggiator.h"
#include "modules/midi/builtin/CCSwapper.h"
#include "modules/midi/builtin/CCToNoteProcessor.h"
#include "modules/midi/builtin/ChannelFilterScriptProcessor.h"
#include "modules/midi/builtin/ChannelSetterScriptProcessor.h"
#include "modules/midi/builtin/LegatoProcessor.h"
#include "modules/midi/builtin/MuteAllScriptProcessor.h"
#include "modules/midi/builtin/ReleaseTriggerScriptProcessor.h"
#include "modules/synths/ModulatorSynth.h"

namespace mivo
{
HardcodedScriptFactoryType::HardcodedScriptFactoryType(Processor* o) : FactoryType(o)
{
    typeNames.addArray(getBuiltInTypes());
}

const juce::Array<FactoryType::ProcessorEntry>& HardcodedScriptFactoryType::getBuiltInTypes()
{
    static const juce::Array<ProcessorEntry> types = [] {
        juce::Array<ProcessorEntry> list;
        list.add({ LegatoProcessor::getTypeName(), "Legato with Retrigger" });
        list.add({ CCSwapper::getTypeName(), "CC Swapper" });
        list.add({ ReleaseTriggerScriptProcessor::getTypeName(), "Release Trigger" });
        list.add({ CCToNoteProcessor::getTypeName(), "MIDI CC to Note Generator" });
        list.add({ ChannelFilterScriptProcessor::getTypeName(), "MIDI Channel Filter" });
        list.add({ ChannelSetterScriptProcessor::getTypeName(), "MIDI Channel Setter" });
        list.add({ MuteAllScriptProcessor::getTypeName(), "MidiMuter" });
        list.add({ Arpeggiator::getTypeName(), "Arpeggiator" });
        return list;
    }();

    return types;
}

Processor* HardcodedScriptFactoryType::createProcessor(int combinedIndex, const juce::String& id)
{
    auto* synth = dynamic_cast<ModulatorSynth*>(owner.get());
    auto* mc = synth != nullptr ? synth->getMainController() : (owner != nullptr ? owner->getMainController() : nullptr);

    if (mc == nullptr)
        return nullptr;

    // Each constructor runs its onInit and registers its listeners.
    HardcodedScriptProcessor* p = nullptr;

    switch (combinedIndex)
    {
        case 4: p = new LegatoProcessor(mc, id, synth); break;
        case 5: p = new CCSwapper(mc, id, synth); break;
        case 6: p = new ReleaseTriggerScriptProcessor(mc, id, synth); break;
        case 7: p = new CCToNoteProcessor(mc, id, synth); break;
        case 8: p = new ChannelFilterScriptProcessor(mc, id, synth); break;
        case 9: p = new ChannelSetterScriptProcessor(mc, id, synth); break;
        case 10: p = new MuteAllScriptProcessor(mc, id, synth); break;
        case 11: p = new Arpeggiator(mc, id, synth); break;
        default: return nullptr;
    }

    p->setOwnerSynth(synth);
    return p;
}

namespace
{
struct BuiltInMidiRegistrations
{
    BuiltInMidiRegistrations()
    {
        const auto& types = HardcodedScriptFactoryType::getBuiltInTypes();

        for (int i = 0; i < types.size(); ++i)
        {
            const int combined = HardcodedScriptFactoryType::firstCombinedIndex + i;

            ModuleCatalogue::registerType(ModuleCatalogue::MidiProcessors, types[i].type, types[i].name,
                                          [combined](const ModuleCatalogue::CreateArgs& a) -> Processor* {
                                              HardcodedScriptFactoryType f(a.owner);
                                              return f.createProcessor(combined, a.id);
                                          });
        }
    }
};

const BuiltInMidiRegistrations builtInMidiRegistrations;
} // namespace
} // namespace mivo
