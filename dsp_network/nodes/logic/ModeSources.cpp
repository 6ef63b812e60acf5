#include "dsp_network/nodes/logic/ModeSources.h"

namespace scriptnode
{
OptionalSnexSource::~OptionalSnexSource()
{
    object = nullptr;
}

namespace control
{
snex_timer::~snex_timer()
{
    masterReference.clear();
    mode.changeCallback = nullptr;
}

void snex_timer::initialise (NodeBase* n)
{
    // The callback goes in first: binding replays the stored value (or the default) through it.
    mode.changeCallback = [this] (juce::Identifier id, juce::var v) { updateMode (id, v); };
    mode.initialise (n);
}

void snex_timer::updateMode (const juce::Identifier&, const juce::var& newValue)
{
    modeIndex = getModes().indexOf (newValue.toString());

    if (modeIndex != (int) TimerMode::Toggle)
        return;

    // A new toggle starts off: for every voice from outside a voice, else for the current one.
    if (toggleState.getVoiceIndex() < 0)
        toggleState.setAll (0.0);
    else
        toggleState.get() = 0.0;
}
} // namespace control

namespace midi_logic
{
void dynamic::initialise (NodeBase* n)
{
    mode.changeCallback = [this] (juce::Identifier, juce::var v)
    {
        const auto index = getModes().indexOf (v.toString());

        if (index >= 0)
            modeIndex = index;
    };

    mode.initialise (n);
}
} // namespace midi_logic
} // namespace scriptnode
