#include "dsp_network/editor/visualisers/BitcrushEditor.h"

#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::BitcrushEditor> (void*, mivo::PooledUIUpdater* updater)
{
    return new fx::bitcrush_editor (updater);
}

namespace fx
{
bitcrush_editor::bitcrush_editor (mivo::PooledUIUpdater* updater) : simple_visualiser (updater) {}

void bitcrush_editor::rebuildPath (juce::Path& p)
{
    const float c = std::pow (2.0f, (float) getParameterValue (0) / 2.5f);
    const float d = 1.0f / c;
    const bool bipolar = getParameterValue (1) != 0.0;

    for (int i = 0; i < 100; ++i)
    {
        // The offset only moves the curve; the scaling to the box hides it and leaves the steps.
        const float x = (float) i / 100.0f - 50.0f;
        float y = bipolar ? (x > 0.0f ? std::floor (c * x) : std::ceil (c * x)) * d
                          : std::ceil (c * x) * d - d / 2.0f;

        if (! std::isnormal (y))
            y = 0.0f;

        if (i == 0)
            p.startNewSubPath (0.0f, 1.0f - y);
        else
            p.lineTo ((float) i, 1.0f - y);
    }
}
} // namespace fx
} // namespace scriptnode
