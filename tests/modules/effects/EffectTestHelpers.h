#pragma once

#include "modules/ModuleTestHelpers.h"
#include "modules/synths/TestSynthFixtures.h"

#include <memory>

namespace mivo::test
{
/** Creates an effect by its type name through the root chain's effect factory, as a host's
    module tree would; null when the type is not registered or is not a T. */
template <typename T>
std::unique_ptr<T> createEffectByType(ModuleTestController& mc, const juce::String& type, const juce::String& id)
{
    auto f = mc.root.chains.fxChain.getFactoryType();
    const int index = f->getProcessorTypeIndex(type);

    if (index < 0)
        return {};

    auto p = f->createProcessor(index, id);
    auto effect = dynamic_cast<T*>(p);

    if (effect == nullptr)
        delete p;

    return std::unique_ptr<T>(effect);
}
} // namespace mivo::test
