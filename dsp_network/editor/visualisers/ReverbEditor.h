#pragma once

#include "dsp_network/editor/visualisers/SimpleVisualiser.h"

namespace scriptnode::fx
{
/** Eight nested ellipses whose spread follows damping, width and size. */
class reverb_editor : public simple_visualiser
{
public:
    explicit reverb_editor (mivo::PooledUIUpdater* updater);

    void rebuildPath (juce::Path& p) override;
};
} // namespace scriptnode::fx
