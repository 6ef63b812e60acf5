/*
 * Writes clamped values to the macro chain with host-parameter updates switched off for the length
 * of each write.
 */
#include "modules/synths/MacroModulationSource.h"

#include "controller/MainController.h"
#include "controller/automation/MacroControlBroadcaster.h"
#include "modules/synths/ModulatorSynthChain.h"

namespace mivo
{
namespace
{
/** Host-parameter updates off for the scope; the earlier setting comes back even when the
    write leaves early. */
struct ScopedHostUpdatesOff
{
    explicit ScopedHostUpdatesOff(MainController& c) : mc(c), saved(c.areHostParameterUpdatesEnabled())
    {
        // The earlier setting is already held in saved, whose initialiser runs before this body.
        mc.setHostParameterUpdatesEnabled(false);
    }

    ~ScopedHostUpdatesOff() { mc.setHostParameterUpdatesEnabled(saved); }

    MainController& mc;
    const bool saved;
};
} // namespace

MacroModulationSource::MacroModulationSource(MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth(mc, id, numVoices)
{
    finaliseModulationChains();
}

MacroControlBroadcaster* MacroModulationSource::getMacroChain() const
{
    auto mc = getMainController();

    if (mc == nullptr)
        return nullptr;

    // A macro chain set in the macro manager takes precedence; the main synth chain is the
    // fallback.
    if (auto chain = mc->getMacroManager().macroChain)
        return chain;

    return mc->getMainSynthChain();
}

void MacroModulationSource::writeMacroValue(int macroIndex, float value)
{
    auto chain = getMacroChain();

    // NaN and infinity are refused here, since clamping would not turn NaN into a usable value.
    if (chain == nullptr || ! juce::isPositiveAndBelow(macroIndex, MacroControlBroadcaster::numMacros) || ! std::isfinite(value))
        return;

    // Has to live until setMacroValue returns, as its destructor restores the setting.
    ScopedHostUpdatesOff off(*getMainController());
    chain->setMacroValue(macroIndex, juce::jlimit(0.0f, 127.0f, value), juce::sendNotificationAsync);
}
} // namespace mivo
