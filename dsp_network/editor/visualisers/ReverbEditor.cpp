/*
 * Draws ellipses around the centre of a unit square from three node parameters and leaves the
 * scaling to the base class.
 */
#include "dsp_network/editor/visualisers/ReverbEditor.h"

#include "dsp_network/editor/NodeEditorFactory.h"

namespace scriptnode
{
template <>
juce::Component* editors::create<editors::ReverbEditor> (void*, mivo::PooledUIUpdater* updater)
{
    return new fx::reverb_editor (updater);
}

namespace fx
{
reverb_editor::reverb_editor (mivo::PooledUIUpdater* updater) : simple_visualiser (updater) {}

void reverb_editor::rebuildPath (juce::Path& p)
{
    // The corners keep the bounds at the unit square, so the ellipses keep their proportions.
    p.startNewSubPath (0.0f, 0.0f);
    p.startNewSubPath (1.0f, 1.0f);

    const float damping = (float) getParameterValue (0);
    const float width = (float) getParameterValue (1);
    const float size = (float) getParameterValue (2);

    for (int i = 0; i < 8; ++i)
    {
        // Grows with i from 0 towards 1, and damping bends the spacing: i = 4 gives 0.5 at damping
        // 0 but 0.25 at damping 1, which pulls the inner ellipses together.
        const float g = std::pow ((float) i * 0.125f, damping + 1.0f);
        const float ew = g * width * 2.0f;
        const float eh = g * size;
        p.addEllipse (0.5f - ew / 2.0f, 0.5f - eh / 2.0f, ew, eh);
    }
}
} // namespace fx
} // namespace scriptnode
