#pragma once

#include "dsp_network/editor/parameters/ParameterSlider.h"
#include "dsp_network/network/DspNetwork.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "toolkit/notifications/ValueTreeListeners.h"

namespace scriptnode
{
/** One knob per parameter of the network's root node, for the graph's "parameters" action. It
    follows additions and removals of parameters and empties itself when the network goes. */
class ParameterPopup : public juce::Component,
                       public mivo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int knobWidth = 128;

    explicit ParameterPopup (DspNetwork* network);
    ~ParameterPopup() override;

    /** Recreates every knob (the arguments are those of the tree listener and are not used). */
    void rebuild (juce::ValueTree, bool);

    int getNumKnobs() const { return sliders.size(); }
    ParameterSlider* getKnob (int index) const { return sliders[index]; }
    static juce::String getEmptyText() { return "No parameters available"; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    juce::OwnedArray<ParameterSlider> sliders;
    juce::WeakReference<DspNetwork> network;
    mivo::valuetree::ChildListener parameterListener;
};
} // namespace scriptnode
