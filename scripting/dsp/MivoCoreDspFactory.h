#pragma once

#include "scripting/dsp/StaticDspFactory.h"

namespace mivo
{
/** The built-in library "core" with the engine's twelve script DSP modules. */
class MivoCoreDspFactory : public StaticDspFactory
{
public:
    MivoCoreDspFactory() { registerModules(); }

    juce::Identifier getId() const override { return "core"; }
    void registerModules() override;
};
} // namespace mivo
