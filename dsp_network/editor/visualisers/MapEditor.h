#pragma once

#include "dsp_network/editor/visualisers/SimpleVisualiser.h"

namespace scriptnode::math
{
/** The input range (left) against the output range (right), with the dashed middle. */
class map_editor : public simple_visualiser
{
public:
    explicit map_editor (mivo::PooledUIUpdater* updater);

    void rebuildPath (juce::Path& p) override;
};
} // namespace scriptnode::math
