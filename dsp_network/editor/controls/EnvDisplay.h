#pragma once

#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/editor/controls/DynamicListEditor.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/editor/visualisers/SimpleVisualiser.h"
#include "dsp_network/nodes/envelope/EnvelopeBase.h"

namespace scriptnode::envelope::dynamic
{
/** The attack-release envelope's curve with a marker at the current level, next to the handles
    of its CV and gate outputs. */
class env_display : public ScriptnodeExtraComponent<pimpl::envelope_base<parameter::dynamic_list>>
{
public:
    using NodeType = pimpl::envelope_base<parameter::dynamic_list>;

    /** The curve: the ring buffer's preview with a vertical line where it meets the CV value. */
    class visualiser : public simple_visualiser
    {
    public:
        visualiser (env_display& parent, mivo::PooledUIUpdater* updater);

        void rebuildPath (juce::Path& p) override;

        /** Builds the curve of the values and the marker for the level v; s above 0.5 puts the
            marker on the first sample at that level, else on the last one. */
        static void buildCurve (juce::Path& p, const float* values, int numValues, double v, float s);

    private:
        env_display& parent;
    };

    env_display (NodeType* node, mivo::PooledUIUpdater* updater);
    ~env_display() override;

    void resized() override;
    void timerCallback() override {}

    parameter::ui::dynamic_list_editor::DragComponent cvDragger, gtDragger;
    visualiser curve;
};
} // namespace scriptnode::envelope::dynamic
