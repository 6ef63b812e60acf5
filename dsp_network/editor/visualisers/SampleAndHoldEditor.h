#pragma once

#include "dsp_network/editor/visualisers/SimpleVisualiser.h"

namespace scriptnode::fx
{
/** One sine period as the sample and hold holds it for the current counter. */
class sampleandhold_editor : public simple_visualiser
{
public:
    explicit sampleandhold_editor (mivo::PooledUIUpdater* updater);

    void rebuildPath (juce::Path& p) override;
};
} // namespace scriptnode::fx
