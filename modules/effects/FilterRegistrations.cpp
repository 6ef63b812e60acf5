// The filter effects the catalogue's effect factory can create.
#include "modules/core/FactoryType.h"
#include "modules/effects/CurveEq.h"
#include "modules/effects/HarmonicFilter.h"
#include "modules/effects/PolyFilterEffect.h"

namespace mivo
{
namespace
{
using C = ModuleCatalogue;

struct FilterRegistrations
{
    FilterRegistrations()
    {
        C::registerType(C::Effects, PolyFilterEffect::getTypeName(), "Filter", [](const C::CreateArgs& a) -> Processor* {
            return new PolyFilterEffect(a.mc, a.id, a.numVoices);
        });

        C::registerType(C::Effects, HarmonicFilter::getTypeName(), "Harmonic Filter", [](const C::CreateArgs& a) -> Processor* {
            return new HarmonicFilter(a.mc, a.id, a.numVoices);
        });

        C::registerType(C::Effects, HarmonicMonophonicFilter::getTypeName(), "Harmonic Filter Monophonic",
                        [](const C::CreateArgs& a) -> Processor* { return new HarmonicMonophonicFilter(a.mc, a.id); });

        C::registerType(C::Effects, CurveEq::getTypeName(), "Parametriq EQ", [](const C::CreateArgs& a) -> Processor* {
            return new CurveEq(a.mc, a.id);
        });
    }
};

const FilterRegistrations registrations;
} // namespace
} // namespace mivo
