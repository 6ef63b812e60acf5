// The convolution reverb in the catalogue's effect factory.
#include "modules/core/FactoryType.h"
#include "modules/effects/ConvolutionEffect.h"
#include "modules/effects/EffectCreators.h"

namespace mivo
{
namespace
{
struct ConvolutionRegistrations
{
    ConvolutionRegistrations()
    {
        ModuleCatalogue::registerType(ModuleCatalogue::Effects, ConvolutionEffect::getTypeName(), "Convolution Reverb",
                                      effect_creators::create<ConvolutionEffect>);
    }
};

const ConvolutionRegistrations convolutionRegistrations;
} // namespace
} // namespace mivo
