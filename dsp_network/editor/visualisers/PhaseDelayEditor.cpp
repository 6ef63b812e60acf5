#include "dsp_network/editor/visualisers/PhaseDelayEditor.h"

#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::PhaseDelayEditor> (void*, mivo::PooledUIUpdater* updater)
{
    return new fx::phase_delay_editor (updater);
}

namespace fx
{
phase_delay_editor::phase_delay_editor (mivo::PooledUIUpdater* updater) : simple_visualiser (updater) {}

void phase_delay_editor::rebuildPath (juce::Path& p)
{
    float s[100];

    for (int i = 0; i < 100; ++i)
        s[i] = std::sin (6.2831855f * (float) i / 100.0f);

    // The skew of a 20..20000 Hz range centred at 500 Hz.
    const double skew = std::log (0.5) / std::log (480.0 / 19980.0);
    // A frequency that is not a number is drawn as the lowest: the shift indexes the sine.
    const double position = (getParameterValue (0) - 20.0) / 19980.0;
    const double a = std::pow (std::isnan (position) ? 0.0 : juce::jlimit (0.0, 1.0, position), skew);

    dashedPath.startNewSubPath (0.0f, 1.0f - s[0]);

    for (int j = 1; j < 100; ++j)
        dashedPath.lineTo ((float) j, 1.0f - s[j]);

    const int offset = (int) std::nearbyint (a * 49.0);
    p.startNewSubPath (0.0f, 1.0f - s[offset + 50]);

    for (int k = 1; k < 100; ++k)
        p.lineTo ((float) k, 1.0f - s[(offset + k + 50) % 100]);
}
} // namespace fx
} // namespace scriptnode
