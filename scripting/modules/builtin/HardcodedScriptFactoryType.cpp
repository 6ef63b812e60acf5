/*
 * Creates the built-in MIDI processors by combined index and registers them in the module
 * catalogue. Names, type ids and the creation switch are separate lists tied together only by
 * position, so a new type needs the same place in all of them and a higher numTypes. The
 * catalogue's creators go through createProcessor as well, so both routes build a module the same
 * way.
 */
#include "scripting/modules/builtin/HardcodedScriptFactoryType.h"

#include "scripting/modules/builtin/Arpeggiator.h"
#include "scripting/modules/builtin/CCSwapper.h"
#include "scripting/modules/builtin/CCToNoteProcessor.h"
#include "scripting/modules/builtin/ChannelFilterScriptProcessor.h"
#include "scripting/modules/builtin/ChannelSetterScriptProcessor.h"
#include "scripting/modules/builtin/LegatoProcessor.h"
#include "scripting/modules/builtin/MuteAllScriptProcessor.h"
#include "scripting/modules/builtin/ReleaseTriggerScriptProcessor.h"
#include "modules/synths/ModulatorSynth.h"

#include <array>
#include <utility>

namespace mivo
{
HardcodedScriptFactoryType::HardcodedScriptFactoryType(Processor* o) : FactoryType(o)
{
    typeNames.addArray(getBuiltInTypes());
}

namespace
{
// In factory order, with the types of builtInTypes().
constexpr const char* builtInNames[HardcodedScriptFactoryType::numTypes] = {
    "Legato with Retrigger", "CC Swapper",          "Release Trigger", "MIDI CC to Note Generator",
    "MIDI Channel Filter",   "MIDI Channel Setter", "MidiMuter",       "Arpeggiator"
};

// Position i here pairs with builtInNames[i] and with combined index firstCombinedIndex + i: the
// release trigger is at 2, so its index is 6.
std::array<juce::Identifier, HardcodedScriptFactoryType::numTypes> builtInTypes()
{
    return { LegatoProcessor::getTypeName(),
             CCSwapper::getTypeName(),
             ReleaseTriggerScriptProcessor::getTypeName(),
             CCToNoteProcessor::getTypeName(),
             ChannelFilterScriptProcessor::getTypeName(),
             ChannelSetterScriptProcessor::getTypeName(),
             MuteAllScriptProcessor::getTypeName(),
             Arpeggiator::getTypeName() };
}
} // namespace

const juce::Array<FactoryType::ProcessorEntry>& HardcodedScriptFactoryType::getBuiltInTypes()
{
    // Built on the first call and shared afterwards; the initialisation of a local static is
    // thread-safe.
    static const juce::Array<ProcessorEntry> types = [] {
        juce::Array<ProcessorEntry> list;
        const auto ids = builtInTypes();

        for (int i = 0; i < numTypes; ++i)
            list.add({ ids[(size_t) i], builtInNames[i] });

        return list;
    }();

    return types;
}

Processor* HardcodedScriptFactoryType::createProcessor(int combinedIndex, const juce::String& id)
{
    // An owner that is not a ModulatorSynth leaves synth null but can still supply the controller.
    // Without a controller no module is made.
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

    // The base constructor skips this call for a null synth; here it is made in either case.
    p->setOwnerSynth(synth);
    return p;
}

namespace
{
// The index is a template argument, so each instance is a plain function without captures that
// fits the catalogue's function pointer. The factory is only a temporary around the call.
template <int combinedIndex>
Processor* createBuiltIn(const ModuleCatalogue::CreateArgs& a)
{
    HardcodedScriptFactoryType f(a.owner);
    return f.createProcessor(combinedIndex, a.id);
}

// Expands 0 to 7 into the creators for combined indices 4 to 11, in list order.
template <int... i>
constexpr std::array<ModuleCatalogue::CreateFunction, sizeof...(i)> builtInCreators(std::integer_sequence<int, i...>)
{
    return { &createBuiltIn<HardcodedScriptFactoryType::firstCombinedIndex + i>... };
}

struct BuiltInMidiRegistrations
{
    BuiltInMidiRegistrations()
    {
        const auto ids = builtInTypes();
        constexpr auto creators = builtInCreators(std::make_integer_sequence<int, HardcodedScriptFactoryType::numTypes>());

        for (size_t i = 0; i < ids.size(); ++i)
            ModuleCatalogue::registerType(ModuleCatalogue::MidiProcessors, ids[i], builtInNames[i], creators[i]);
    }
};

// Its constructor does the registering during static initialisation, so no code has to call it.
const BuiltInMidiRegistrations builtInMidiRegistrations;
} // namespace
} // namespace mivo
