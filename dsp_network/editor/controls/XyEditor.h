#pragma once

#include "dsp_network/connections/DynamicList.h"
#include "dsp_network/editor/controls/DynamicListEditor.h"
#include "dsp_network/editor/controls/ScriptnodeExtraComponent.h"
#include "dsp_network/nodes/control_logic/ValueNodes.h"

namespace scriptnode::control
{
/** A square pad with a dot that follows the two values the xy node sends, a fading trail of its
    last positions, and one drag handle per output. Dragging on the pad sets "X" and "Y". */
class xy_editor : public ScriptnodeExtraComponent<xy<parameter::dynamic_list>>
{
public:
    using NodeType = xy<parameter::dynamic_list>;
    static constexpr int maxTrailLength = 19;

    xy_editor (NodeType* node, mivo::PooledUIUpdater* updater);

    /** The pad and the dot of a position (both coordinates 0..1, y down) in an editor of the size. */
    static juce::Rectangle<float> getPadArea (int w, int h);
    static juce::Rectangle<float> getDotArea (int w, int h, juce::Point<float> position);

    void mouseDrag (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    juce::Point<float> getPosition() const noexcept { return position; }
    const juce::Array<juce::Point<float>>& getTrail() const noexcept { return trail; }

private:
    juce::Array<juce::Point<float>> trail;
    juce::Point<float> position;

public:
    parameter::ui::dynamic_list_editor::DragComponent xDragger, yDragger;
};
} // namespace scriptnode::control
