#pragma once

#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/parameters/ParameterSlider.h"

#include <memory>

namespace scriptnode
{
/** The box of nodes without an editor of their own: a grid of parameter knobs (the columns
    follow the parameter count) with an optional extra editor below. */
class DefaultParameterNodeComponent : public NodeComponent
{
public:
    static DefaultParameterNodeComponent* create (NodeBase* node);

    explicit DefaultParameterNodeComponent (NodeBase* node);

    /** Takes the component over and shows it above the knobs, at the size it has now. */
    void setExtraComponent (juce::Component* c);
    void rebuildSliders();
    void resized() override;

    int getNumSliders() const noexcept { return sliders.size(); }
    ParameterSlider* getSlider (int index) const { return sliders[index]; }
    juce::Component* getExtraComponent() const noexcept { return extraComponent.get(); }

private:
    mivo::valuetree::ChildListener parameterListener;
    juce::OwnedArray<ParameterSlider> sliders;
    std::unique_ptr<juce::Component> extraComponent;
    int extraHeight = 0;
};
} // namespace scriptnode
