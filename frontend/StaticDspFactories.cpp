#include "scripting/dsp/DspFactoryHandler.h"
#include "scripting/dsp/MivoCoreDspFactory.h"

namespace mivo
{
// The product's static DSP libraries: the engine's built-in "core" library alone.
void DspFactory::Handler::registerStaticFactories(juce::ReferenceCountedArray<DspFactory>& list)
{
    list.add(new MivoCoreDspFactory());
}
} // namespace mivo
