#pragma once

#include "dsp_network/editor/parameters/ParameterKnobLookAndFeel.h"
#include "dsp_network/network/NodeBase.h"
#include "dsp_network/network/NodeParameter.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "toolkit/notifications/ValueTreeListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace scriptnode
{
/** The rotary knob of one parameter of a node: shows the value and range of the parameter's
    tree, writes edits to "Value" (with undo while the network has it), turns off while a
    connection drives the parameter, and takes dropped connections. A parameter that has gone
    leaves an inert knob that shows "Empty". */
class ParameterSlider : public juce::Slider,
                        public juce::Slider::Listener,
                        public juce::DragAndDropTarget,
                        public mivo::PooledUIUpdater::SimpleTimer
{
public:
    ParameterSlider (NodeBase* node, int index);
    ~ParameterSlider() override;

    juce::String getTextFromValue (double value) override;
    double getValueFromText (const juce::String& text) override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails& details) override;

    void timerCallback() override;

    /** Enabled exactly while no connection drives the parameter. */
    void checkEnabledState();
    void updateRange();

    Parameter* getParameter() const { return parameter.get(); }
    NodeBase* getNode() const { return node.get(); }
    juce::ValueTree getParameterTree() const { return parameterTree; }
    bool isAutomated() const noexcept { return automated; }
    float getModulationFlash() const noexcept { return modulationFlash; }

    class RangeComponent;

    /** Opens the range editor over the knob: temporary ones fade away when the mouse leaves. */
    void showRangeComponent (bool temporary);
    void closeRangeComponent();
    RangeComponent* getRangeComponent() const noexcept { return rangeComponent.get(); }

    /** Only the network's own parameters (those of its root node) can be learned. */
    bool isLearnable() const;
    /** When a script component waits to learn a parameter, connects it to this one; true then. */
    bool learnIfWaiting();

    /** The value the modulation ring follows: the live value of a connected parameter. */
    double getValueToDisplay() const;

protected:
    void repaintParentGraph();
    /** The reason a drop is refused, as a message box title and text; empty when it is allowed. */
    std::pair<juce::String, juce::String> getDropRefusal (juce::Component* source) const;

    void refreshLabel();

    ParameterKnobLookAndFeel laf;
    mivo::valuetree::PropertyListener valueListener, rangeListener, automatedListener;
    int dragOverState = -1;
    bool automated = false;
    juce::WeakReference<Parameter> parameter;
    juce::ValueTree parameterTree;
    NodeBase::WeakPtr node;
    juce::var currentConnection;
    int index = 0;
    double lastModulationValue = -1.0;
    bool dropRefused = false;
    float modulationFlash = 0.0f;
    std::unique_ptr<RangeComponent> rangeComponent;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ParameterSlider)
};

/** The knob of a container's macro parameter: a parameter knob that, in the container's drag
    mode, starts connection drags to other knobs instead of turning. */
class MacroParameterSlider : public juce::Component
{
public:
    MacroParameterSlider (NodeBase* node, int index);

    void resized() override;
    void setEditEnabled (bool shouldBeEnabled);
    bool isEditEnabled() const noexcept { return editEnabled; }
    ParameterSlider& getSlider() noexcept { return slider; }

    void mouseDrag (const juce::MouseEvent& e) override;

private:
    ParameterSlider slider;
    bool editEnabled = false;
};
} // namespace scriptnode
