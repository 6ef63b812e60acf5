/*
 * Draws two lines from the normalised values of parameters 0 and 1 on the left edge to those of 2
 * and 3 on the right.
 */
#include "dsp_network/editor/visualisers/MapEditor.h"

#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::MapEditor> (void*, mivo::PooledUIUpdater* updater)
{
    return new math::map_editor (updater);
}

namespace math
{
map_editor::map_editor (mivo::PooledUIUpdater* updater) : simple_visualiser (updater)
{
    setSize (256, 100);
}

void map_editor::rebuildPath (juce::Path& p)
{
    float v[4];

    for (int i = 0; i < 4; ++i)
        v[i] = (float) getParameterRange (i).convertTo0to1 (getParameterValue (i), false);

    // The base class stretches each path by its own bounds; shared corner points keep both on one
    // scale.
    for (auto* path : { &p, &dashedPath })
    {
        path->startNewSubPath (0.0f, 0.0f);
        path->startNewSubPath (1.0f, 1.0f);
    }

    p.startNewSubPath (0.0f, 1.0f - v[0]);
    p.lineTo (1.0f, 1.0f - v[2]);
    p.startNewSubPath (0.0f, 1.0f - v[1]);
    p.lineTo (1.0f, 1.0f - v[3]);

    // With v[0] = 0.2 and v[1] = 0.6 the middle starts at y = 1 - 0.4 = 0.6.
    dashedPath.startNewSubPath (0.0f, 1.0f - (v[0] + v[1]) / 2.0f);
    dashedPath.lineTo (1.0f, 1.0f - (v[2] + v[3]) / 2.0f);
}
} // namespace math
} // namespace scriptnode
