// The delay, modulation, stereo and reverb effects and the metronome in the catalogue's effect factory.
#include "modules/core/FactoryType.h"
#include "modules/effects/ChorusEffect.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/EffectCreators.h"
#include "modules/effects/MidiMetronome.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "modules/effects/StereoEffect.h"

namespace mivo
{
namespace
{
using C = ModuleCatalogue;
using namespace effect_creators;

// All the work happens in the constructor: each call hands the catalogue an effect's type name, a
// readable name and the function that creates it.
struct TimeRegistrations
{
    TimeRegistrations()
    {
        // The only entry here that uses createPerVoice; the other five go through create.
        C::registerType(C::Effects, StereoEffect::getTypeName(), "Stereo FX", createPerVoice<StereoEffect>);
        C::registerType(C::Effects, SimpleReverbEffect::getTypeName(), "Simple Reverb", create<SimpleReverbEffect>);
        C::registerType(C::Effects, DelayEffect::getTypeName(), "Delay", create<DelayEffect>);
        C::registerType(C::Effects, ChorusEffect::getTypeName(), "Chorus", create<ChorusEffect>);
        C::registerType(C::Effects, PhaseFX::getTypeName(), "Phase FX", create<PhaseFX>);
        C::registerType(C::Effects, MidiMetronome::getTypeName(), "MidiMetronome", create<MidiMetronome>);
    }
};

// Exists only for its constructor, which runs during static initialisation, so the catalogue must
// accept registrations that early.
const TimeRegistrations timeRegistrations;
} // namespace
} // namespace mivo
