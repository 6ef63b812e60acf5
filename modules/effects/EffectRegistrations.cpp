// The effect classes the catalogue's effect factory can create.
#include "modules/core/FactoryType.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/MdaLimiter.h"

namespace mivo
{
namespace
{
using C = ModuleCatalogue;

struct Registrations
{
    Registrations()
    {
        C::registerType(C::Effects, GainEffect::getTypeName(), "Simple Gain", [](const C::CreateArgs& a) -> Processor* {
            return new GainEffect(a.mc, a.id);
        });

        C::registerType(C::Effects, "Limiter", "Limiter", [](const C::CreateArgs& a) -> Processor* {
            return new MdaLimiterEffect(a.mc, a.id);
        });
    }
};

const Registrations registrations;
} // namespace
} // namespace mivo
