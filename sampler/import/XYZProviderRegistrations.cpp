// Audio-file slots of modules and networks offer the multi-sample providers: registered with
// the controller's module hooks when the engine starts, since the controller knows no sampler code.
#include "controller/ModuleHandlers.h"
#include "sampler/import/XYZSFZProvider.h"
#include "sampler/import/XYZSampleMapProvider.h"

namespace mivo
{
namespace
{
void addProviders (MultiChannelAudioBuffer& buffer)
{
    // The factories are shared by every buffer of the process: they capture nothing, and each
    // provider finds its controller through the buffer it is made for.
    buffer.addXYZProviderFactory (XYZSampleMapProvider::getStaticId(), [] { return new XYZSampleMapProvider ({}, nullptr); });
    buffer.addXYZProviderFactory (XYZSFZProvider::getStaticId(), [] { return new XYZSFZProvider ({}, nullptr); });
}

struct MultiSampleRegistration
{
    MultiSampleRegistration() { ControllerModuleHooks::setMultiSampleRegistration (&addProviders); }
};

const MultiSampleRegistration registration;
} // namespace
} // namespace mivo
