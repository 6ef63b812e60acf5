#pragma once

#include "ui/script_debug/SimpleVarBody.h"

namespace mivo
{
/** A debug body that follows one property of a script component on the pooled UI ticks: its
    name and value in text mode, a check box or a colour swatch, with a highlight that fades over
    20 ticks after every change. */
class LiveUpdateVarBody : public SimpleVarBody
{
public:
    using DisplayMode = LiveUpdateVarState::DisplayMode;

    LiveUpdateVarBody(PooledUIUpdater* updater, const juce::Identifier& id, LiveUpdateVarState::ValueFunction valueFunction);

    int getPreferredWidth() const override { return live.getPreferredWidth(); }

    const VarBodyState& getState() const override { return live; }
    LiveUpdateVarState& getLiveState() noexcept { return live; }

    juce::String getDisplayText() const { return live.getDisplayText(); }
    DisplayMode getDisplayMode() const noexcept { return live.getDisplayMode(); }

    void paint(juce::Graphics& g) override;

private:
    /** Grows the outermost body that holds this one when the text no longer fits. */
    void growToFit();

    LiveUpdateVarState live;
};
} // namespace mivo
