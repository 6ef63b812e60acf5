#pragma once

#include "modules/core/FactoryType.h"

namespace mivo::effect_creators
{
/** Creates a module that takes the controller and its id. */
template <class T>
Processor* create(const ModuleCatalogue::CreateArgs& a)
{
    return new T(a.mc, a.id);
}

/** Creates a module that also takes the owner's voice count. */
template <class T>
Processor* createPerVoice(const ModuleCatalogue::CreateArgs& a)
{
    return new T(a.mc, a.id, a.numVoices);
}
} // namespace mivo::effect_creators
