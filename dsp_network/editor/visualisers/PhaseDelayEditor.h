#pragma once

#include "dsp_network/editor/visualisers/SimpleVisualiser.h"

namespace scriptnode::fx
{
/** A sine (dashed) against its copy shifted by the current frequency. */
class phase_delay_editor : public simple_visualiser
{
public:
    explicit phase_delay_editor (mivo::PooledUIUpdater* updater);

    void rebuildPath (juce::Path& p) override;
};
} // namespace scriptnode::fx
