#pragma once

#include "modules/synths/ModulatorSynth.h"
#include "toolkit/identifiers/StaticIdentifier.h"

namespace mivo
{
class MacroControlBroadcaster;

/** A sound generator whose modulation drives the macro controls of the controller's macro chain.

    Its macro writes are automation: while one sets a macro (and through it the connected
    controls), the controller's host-parameter updates are off, so the host does not record
    the modulated values as user changes; the setting in force before is restored afterwards. */
class MacroModulationSource : public ModulatorSynth
{
public:
    MacroModulationSource(MainController* mc, const juce::String& id, int numVoices);

    juce::Identifier getType() const override { return MIVO_STATIC_ID("MacroModulationSource"); }
    juce::String getName() const override { return "Macro Modulation Source"; }

    /** Sets macro 0-7 of the macro chain to the value (0..127); other indices do nothing. */
    void writeMacroValue(int macroIndex, float value);

private:
    MacroControlBroadcaster* getMacroChain() const;
};
} // namespace mivo
