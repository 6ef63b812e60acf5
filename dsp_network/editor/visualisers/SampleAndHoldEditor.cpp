#include "dsp_network/editor/visualisers/SampleAndHoldEditor.h"

#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::SampleAndHoldEditor> (void*, mivo::PooledUIUpdater* updater)
{
    return new fx::sampleandhold_editor (updater);
}

namespace fx
{
sampleandhold_editor::sampleandhold_editor (mivo::PooledUIUpdater* updater) : simple_visualiser (updater) {}

void sampleandhold_editor::rebuildPath (juce::Path& p)
{
    if (getNode() == nullptr)
        return;

    // The counter is shown a tenth as long, so that one period shows several holds.
    // A count past the 100 samples shown holds all of them; one that is not a number holds none.
    const double counterValue = getParameterValue (0) / 10.0;
    const int hold = std::isnan (counterValue) ? 0 : (int) juce::jlimit (-1.0, 100.0, counterValue);
    int counter = 0;
    float held = 0.0f;

    for (int i = 0; i < 100; ++i)
    {
        const float s = std::sin (6.2831855f * (float) i / 100.0f);

        if (counter >= hold)
        {
            held = s;
            counter = 0;
        }
        else
            ++counter;

        if (i == 0)
            p.startNewSubPath (0.0f, 1.0f - held);
        else
            p.lineTo ((float) i, 1.0f - held);
    }
}
} // namespace fx
} // namespace scriptnode
