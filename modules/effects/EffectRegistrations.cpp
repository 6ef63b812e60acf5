// The effect classes the catalogue's effect factory can create.
#include "modules/core/FactoryType.h"
#include "modules/effects/EffectCreators.h"
#include "modules/effects/GainEffect.h"
#include "modules/effects/MdaLimiter.h"

namespace mivo
{
namespace
{
using C = ModuleCatalogue;
using namespace effect_creators;

struct EffectRegistrations
{
    EffectRegistrations()
    {
        C::registerType(C::Effects, GainEffect::getTypeName(), "Simple Gain", create<GainEffect>);
        C::registerType(C::Effects, "Limiter", "Limiter", create<MdaLimiterEffect>);
    }
};

const EffectRegistrations effectRegistrations;
} // namespace
} // namespace mivo
