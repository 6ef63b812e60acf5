// The module classes of the modulator and synthesiser families that the catalogue can create.
#include "modules/core/FactoryType.h"
#include "modules/modulators/GlobalModulators.h"
#include "modules/modulators/MPEModulator.h"
#include "modules/modulators/Modulators.h"
#include "modules/modulators/SimpleEnvelope.h"
#include "modules/synths/GlobalModulatorContainer.h"
#include "modules/synths/MacroModulationSource.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "modules/synths/SendContainer.h"
#include "modules/synths/wavetable/WavetableSynth.h"

namespace mivo
{
namespace
{
using C = ModuleCatalogue;

// The constructor does all the work: each call hands the catalogue a family, a type id, a display
// name and a function without captures that returns a newly allocated module and keeps no pointer
// to it.
struct Registrations
{
    Registrations()
    {
        // The mode arrives as a plain integer and is limited before the cast, here and in the
        // other modulators: 7 becomes 3 and -1 becomes 0, so the enum never gets a value outside 0
        // to 3.
        C::registerType(C::VoiceStartModulators, "Constant", "Constant", [](const C::CreateArgs& a) -> Processor* {
            return new ConstantModulator(a.mc, a.id, a.numVoices, Modulation::Mode(juce::jlimit(0, 3, a.modulationMode)));
        });

        C::registerType(C::EnvelopeModulators, "SimpleEnvelope", "Simple Envelope", [](const C::CreateArgs& a) -> Processor* {
            return new SimpleEnvelope(a.mc, a.id, a.numVoices, Modulation::Mode(juce::jlimit(0, 3, a.modulationMode)));
        });

        C::registerType(C::EnvelopeModulators, "MPEModulator", "MPE Modulator", [](const C::CreateArgs& a) -> Processor* {
            return new MPEModulator(a.mc, a.id, a.numVoices, Modulation::Mode(juce::jlimit(0, 3, a.modulationMode)));
        });

        C::registerType(C::VoiceStartModulators, "GlobalVoiceStartModulator", "Global Voice Start Modulator",
                        [](const C::CreateArgs& a) -> Processor* {
                            return new GlobalVoiceStartModulator(a.mc, a.id, a.numVoices, Modulation::Mode(juce::jlimit(0, 3, a.modulationMode)));
                        });

        // Registered with the voice start modulators although its name says time variant, and it
        // takes a voice count like them.
        C::registerType(C::VoiceStartModulators, "GlobalStaticTimeVariantModulator", "Global Static Time Variant Modulator",
                        [](const C::CreateArgs& a) -> Processor* {
                            return new GlobalStaticTimeVariantModulator(a.mc, a.id, a.numVoices,
                                                                        Modulation::Mode(juce::jlimit(0, 3, a.modulationMode)));
                        });

        // The one modulator here built without a voice count.
        C::registerType(C::TimeVariantModulators, "GlobalTimeVariantModulator", "Global Time Variant Modulator",
                        [](const C::CreateArgs& a) -> Processor* {
                            return new GlobalTimeVariantModulator(a.mc, a.id, Modulation::Mode(juce::jlimit(0, 3, a.modulationMode)));
                        });

        C::registerType(C::EnvelopeModulators, "GlobalEnvelopeModulator", "Global Envelope Modulator",
                        [](const C::CreateArgs& a) -> Processor* {
                            return new GlobalEnvelopeModulator(a.mc, a.id, a.numVoices, Modulation::Mode(juce::jlimit(0, 3, a.modulationMode)));
                        });

        // From here on the entries are sound generators, which ignore the modulation mode.
        C::registerType(C::SoundGenerators, "GlobalModulatorContainer", "Global Modulator Container", [](const C::CreateArgs& a) -> Processor* {
            return new GlobalModulatorContainer(a.mc, a.id, a.numVoices);
        });

        // Type id and display name differ: code asks for "SynthChain", while "Container" is the
        // name to show.
        C::registerType(C::SoundGenerators, "SynthChain", "Container", [](const C::CreateArgs& a) -> Processor* {
            return new ModulatorSynthChain(a.mc, a.id, a.numVoices);
        });

        C::registerType(C::SoundGenerators, "WavetableSynth", "Wavetable Synthesiser", [](const C::CreateArgs& a) -> Processor* {
            return new WavetableSynth(a.mc, a.id, a.numVoices);
        });

        // createAndAddProcessor() tests for this class and adds no default modules to a synth
        // placed directly in it.
        C::registerType(C::SoundGenerators, "SynthGroup", "Syntesizer Group", [](const C::CreateArgs& a) -> Processor* {
            return new ModulatorSynthGroup(a.mc, a.id, a.numVoices);
        });

        C::registerType(C::SoundGenerators, "MacroModulationSource", "Macro Modulation Source", [](const C::CreateArgs& a) -> Processor* {
            return new MacroModulationSource(a.mc, a.id, a.numVoices);
        });

        // The requested voice count is ignored, since the SendContainer constructor passes a fixed
        // 1 to its base. The type id must stay equal to what SendContainer::getType() returns.
        C::registerType(C::SoundGenerators, "SendContainer", "Send Container", [](const C::CreateArgs& a) -> Processor* {
            return new SendContainer(a.mc, a.id);
        });
    }
};

// Built during static initialisation, whose order across source files is not fixed, so the
// initialisers of other files cannot count on these types being registered. Nothing refers to this
// object by name, so a linker may drop it when this code sits in a static library.
const Registrations registrations;
} // namespace
} // namespace mivo
