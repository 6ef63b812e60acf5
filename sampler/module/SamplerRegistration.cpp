// The catalogue learns the streaming sampler here rather than in modules/: the module tree sits
// below the sampler, so the sampler registers itself.
#include "modules/core/FactoryType.h"
#include "sampler/module/ModulatorSampler.h"

namespace mivo
{
namespace
{
struct SamplerRegistration
{
    SamplerRegistration()
    {
        ModuleCatalogue::registerType (ModuleCatalogue::SoundGenerators, ModulatorSampler::getTypeName(), "Sampler",
                                       [] (const ModuleCatalogue::CreateArgs& a) -> Processor* {
                                           return new ModulatorSampler (a.mc, a.id, a.numVoices);
                                       });
    }
};

const SamplerRegistration registration;
} // namespace
} // namespace mivo
