#pragma once

#include "dsp_network/editor/visualisers/SimpleVisualiser.h"

namespace scriptnode::fx
{
/** The bit crusher's transfer staircase at the current depth and mode. */
class bitcrush_editor : public simple_visualiser
{
public:
    explicit bitcrush_editor (mivo::PooledUIUpdater* updater);

    void rebuildPath (juce::Path& p) override;
};
} // namespace scriptnode::fx
