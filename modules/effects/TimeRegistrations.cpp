// The delay, modulation, stereo and reverb effects in the catalogue's effect factory.
#include "modules/core/FactoryType.h"
#include "modules/effects/ChorusEffect.h"
#include "modules/effects/DelayEffect.h"
#include "modules/effects/PhaseFX.h"
#include "modules/effects/SimpleReverbEffect.h"
#include "modules/effects/StereoEffect.h"

namespace mivo
{
namespace
{
using C = ModuleCatalogue;

struct TimeRegistrations
{
    TimeRegistrations()
    {
        C::registerType(C::Effects, StereoEffect::getTypeName(), "Stereo FX", [](const C::CreateArgs& a) -> Processor* {
            return new StereoEffect(a.mc, a.id, a.numVoices);
        });

        C::registerType(C::Effects, SimpleReverbEffect::getTypeName(), "Simple Reverb",
                        [](const C::CreateArgs& a) -> Processor* { return new SimpleReverbEffect(a.mc, a.id); });

        C::registerType(C::Effects, DelayEffect::getTypeName(), "Delay", [](const C::CreateArgs& a) -> Processor* {
            return new DelayEffect(a.mc, a.id);
        });

        C::registerType(C::Effects, ChorusEffect::getTypeName(), "Chorus", [](const C::CreateArgs& a) -> Processor* {
            return new ChorusEffect(a.mc, a.id);
        });

        C::registerType(C::Effects, PhaseFX::getTypeName(), "Phase FX", [](const C::CreateArgs& a) -> Processor* {
            return new PhaseFX(a.mc, a.id);
        });
    }
};

const TimeRegistrations timeRegistrations;
} // namespace
} // namespace mivo
