// The filter effects the catalogue's effect factory can create.
#include "modules/core/FactoryType.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/EffectCreators.h"
#include "modules/effects/HarmonicFilter.h"
#include "modules/effects/PolyFilterEffect.h"

namespace mivo
{
namespace
{
using C = ModuleCatalogue;
using namespace effect_creators;

// The registrations sit in a constructor so that creating one object at namespace scope runs them
// during static initialisation.
struct FilterRegistrations
{
    FilterRegistrations()
    {
        C::registerType(C::Effects, PolyFilterEffect::getTypeName(), "Filter", createPerVoice<PolyFilterEffect>);
        C::registerType(C::Effects, HarmonicFilter::getTypeName(), "Harmonic Filter", createPerVoice<HarmonicFilter>);
        // Registered through create, so this type is built without the voice count.
        C::registerType(C::Effects, HarmonicMonophonicFilter::getTypeName(), "Harmonic Filter Monophonic", create<HarmonicMonophonicFilter>);
        C::registerType(C::Effects, CurveEq::getTypeName(), "Parametriq EQ", create<CurveEq>);
    }
};

// Nothing refers to this object by name, yet its construction is what registers the four types.
const FilterRegistrations filterRegistrations;
} // namespace
} // namespace mivo
