#include "scripting/dsp/DspFactoryHandler.h"
#include "scripting/dsp/MivoCoreDspFactory.h"

namespace mivo
{
namespace
{
// The product's static DSP libraries: the engine's built-in "core" library alone.
const bool staticDspFactoriesRegistered = [] {
    DspFactory::Handler::setStaticFactoryLister([](juce::ReferenceCountedArray<DspFactory>& list) { list.add(new MivoCoreDspFactory()); });
    return true;
}();
} // namespace
} // namespace mivo
