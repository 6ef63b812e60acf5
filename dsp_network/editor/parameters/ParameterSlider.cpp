/*
 * Ties a rotary knob to one parameter's value tree in both directions. A turn of the knob is
 * written to the tree's Value property, and tree changes come back through listeners that set the
 * slider without notification, which keeps the two from triggering each other. The Automated flag
 * switches the knob between turning by hand and a timer that follows the parameter's current
 * value. Connection drags are judged twice, by isInterestedInDragSource while hovering and by
 * getDropRefusal on the drop. MacroParameterSlider wraps such a knob and, in edit mode, takes its
 * mouse events to start connection drags.
 */
#include "dsp_network/editor/parameters/ParameterSlider.h"
#include "dsp_network/editor/parameters/RangeComponent.h"
#include "dsp_network/editor/properties/MacroPropertyEditor.h"
#include "dsp_network/editor/properties/PropertyRows.h"

#include "controller/MainController.h"
#include "dsp_network/connections/ConnectionSource.h"
#include "dsp_network/connections/ModulationSourceNode.h"
#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/core/NodeFlagRegistry.h"
#include "dsp_network/core/ParameterRange.h"
#include "dsp_network/editor/controls/LocalCableEditor.h"
#include "dsp_network/editor/graph/DspNetworkGraph.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/network/DspNetwork.h"
#include "ui/dialogs/MessageBoxes.h"

#include <charconv>

namespace scriptnode
{
namespace
{
// Gives null as soon as one link from node to network to controller is missing.
mivo::PooledUIUpdater* updaterOf (NodeBase* n)
{
    if (n != nullptr)
        if (auto* network = n->getRootNetwork())
            if (auto* mc = network->getMainController())
                return mc->getPooledUIUpdater();

    return nullptr;
}

/** The clone index of a tree's position in the first clone container above the node, -1 outside. */
int cloneIndexOf (NodeBase* n)
{
    return n != nullptr ? CloneNode::getCloneIndexOfNode (n) : -1;
}

/** The text juce::String (v, decimals) gives, without the stream it builds for every number:
    a knob turned by the mouse formats its value on every step. */
juce::String fixedDecimals (double v, int decimals)
{
    // 3.14159 with 2 decimals fills four characters, "3.14". A number too long for the buffer,
    // such as 1e70 with its 71 digits, makes to_chars report an error and falls back to the JUCE
    // conversion.
    char buffer[64];
    const auto r = std::to_chars (buffer, buffer + sizeof (buffer), v, std::chars_format::fixed, decimals);

    if (r.ec != std::errc())
        return juce::String (v, decimals);

    // to_chars writes no terminating zero, so the length has to be passed along.
    return juce::String (buffer, (size_t) (r.ptr - buffer));
}
} // namespace

ParameterSlider::ParameterSlider (NodeBase* n, int parameterIndex)
    : SimpleTimer (updaterOf (n), false), node (n), index (parameterIndex)
{
    // With no node or no such parameter the tree stays invalid, and the code below skips the
    // listeners and the value.
    if (n != nullptr)
        if (auto* p = n->getParameterFromIndex (parameterIndex))
        {
            parameter = p;
            parameterTree = p->getTreeWithValue();
        }

    // The label shows this name and learning passes it on as the parameter's id; an invalid tree
    // leaves it empty.
    setName (parameterTree[GraphIds::ID].toString());

    using mivo::valuetree::AsyncMode;

    if (parameterTree.isValid())
    {
        // Connections coming or going reach the knob as the tree's "Automated" flag, which the
        // connection code keeps: no listener on the whole network per knob, which every change
        // anywhere in a large network would have to pass.
        auto rangeIds = ParameterRange::getPropertyIds (false);
        rangeListener.setCallback (parameterTree, rangeIds, AsyncMode::Coalesced, [this] (const juce::Identifier&, const juce::var&) { updateRange(); });
        valueListener.setCallback (parameterTree, { GraphIds::Value }, AsyncMode::Asynchronous, [this] (const juce::Identifier&, const juce::var& v)
        {
            // Without dontSendNotification this would run into sliderValueChanged and write the
            // value back to the tree.
            setValue ((double) v, juce::dontSendNotification);
            repaint();
        });
        automatedListener.setCallback (parameterTree, { ConnectionIds::Automated }, AsyncMode::Asynchronous,
                                       [this] (const juce::Identifier&, const juce::var&) { checkEnabledState(); });
    }

    addListener (this);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setLookAndFeel (&laf);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 100, 18);
    // The range has to be in place before the value, because a slider clamps to its range: 440
    // would be cut to 10 by JUCE's default of 0 to 10.
    updateRange();

    if (parameterTree.isValid())
        setValue ((double) parameterTree[GraphIds::Value], juce::dontSendNotification);

    checkEnabledState();
    setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
    // With its wheel off a slider passes wheel moves to its parent, so scrolling across a knob
    // doesn't change the parameter.
    setScrollWheelEnabled (false);
}

ParameterSlider::~ParameterSlider()
{
    // The range editor holds a reference to this knob, so it goes first, while the knob is still
    // whole.
    rangeComponent = nullptr;
    removeListener (this);
    // laf is a member and is destroyed before the Slider base, which must not keep a pointer to
    // it.
    setLookAndFeel (nullptr);
    stop();
    masterReference.clear();
}

void ParameterSlider::updateRange()
{
    if (! parameterTree.isValid())
        return;

    const auto r = ParameterRange::fromValueTree (parameterTree);
    const double start = r.getStart();
    // A reversed pair such as 5 to 2 becomes 5 to 5, fails the test below and leaves the slider's
    // previous range standing; NormalisableRange needs an end above its start.
    const double end = juce::jmax (start, r.getEnd());

    if (end > start)
    {
        juce::NormalisableRange<double> nr (start, end, r.getInterval(), r.getSkew(), false);
        setNormalisableRange (nr);
    }

    repaint();
}

juce::String ParameterSlider::getTextFromValue (double v)
{
    auto* p = parameter.get();

    if (p == nullptr)
        return "Empty";

    // The value is cut to an index, so 1.9 picks the name at 1; an index outside the list gives an
    // empty text.
    if (! p->valueNames.isEmpty())
        return p->valueNames[(int) v];

    // A span above 4 gets one decimal, any other two: half of 0 to 100 reads 50.0, half of 0 to 1
    // reads 0.50.
    return fixedDecimals (v, (getMaximum() - getMinimum()) > 4.0 ? 1 : 2);
}

double ParameterSlider::getValueFromText (const juce::String& text)
{
    auto* p = parameter.get();

    if (p == nullptr)
        return 0.0;

    // The reverse of getTextFromValue: an exact, case-sensitive name gives its index, other text
    // is read as a number.
    if (p->valueNames.contains (text))
        return (double) p->valueNames.indexOf (text);

    return juce::Slider::getValueFromText (text);
}

void ParameterSlider::sliderValueChanged (juce::Slider*)
{
    if (parameter.get() == nullptr || ! parameterTree.isValid())
        return;

    // Stays null when the node or its network is gone, and the value is then written without an
    // undo step.
    juce::UndoManager* um = nullptr;

    if (auto* n = node.get())
        if (auto* network = n->getRootNetwork())
            um = network->getUndoManager();

    parameterTree.setProperty (GraphIds::Value, getValue(), um);
    refreshLabel();
}

void ParameterSlider::refreshLabel()
{
    // The label shows the name unless the mouse is on the knob: nothing to do for most writes.
    if (! isMouseOverOrDragging (true))
        return;

    // The slider keeps its text box private, so the label is found by type among the children.
    for (auto* c : getChildren())
        if (auto* l = dynamic_cast<ParameterKnobLookAndFeel::SliderLabel*> (c))
            l->updateText();
}

void ParameterSlider::sliderDragStarted (juce::Slider*)
{
    // Set directly, without the hover test of refreshLabel, so the value shows from the start of
    // the drag.
    for (auto* c : getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            l->setText (getTextFromValue (getValue()), juce::dontSendNotification);
}

void ParameterSlider::sliderDragEnded (juce::Slider*)
{
    for (auto* c : getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            l->setText (getName(), juce::dontSendNotification);
}

void ParameterSlider::checkEnabledState()
{
    // A parameter that has gone counts as not automated, which leaves the knob enabled and the
    // timer stopped.
    automated = parameter.get() != nullptr && (bool) parameterTree[ConnectionIds::Automated];
    setEnabled (! automated);

    // Polling runs just while a connection moves the value; edits by hand repaint through the
    // slider.
    if (automated)
        start();
    else
        stop();

    repaintParentGraph();
}

void ParameterSlider::repaintParentGraph()
{
    if (auto* g = findParentComponentOfClass<DspNetworkGraph>())
        g->repaint();
}

double ParameterSlider::getValueToDisplay() const
{
    if (auto* p = parameter.get())
        return p->getValue();

    return getValue();
}

void ParameterSlider::mouseDown (const juce::MouseEvent& e)
{
    // Learning comes before the other left-click actions and its result is not used, so the same
    // click can still start turning the knob.
    if (! e.mods.isRightButtonDown())
        learnIfWaiting();

    if (e.mods.isRightButtonDown())
    {
        if (auto* n = node.get(); n != nullptr && parameterTree.isValid())
        {
            auto* editor = new MacroPropertyEditor (n, parameterTree, ConnectionIds::Connections);
            editor->setName ("Edit Parameter");
            showPopupInViewport (this, editor);
        }

        return;
    }

    // While the graph selects parameters, a click on an enabled knob toggles isProbed and returns
    // before the slider sees it.
    if (auto* g = findParentComponentOfClass<DspNetworkGraph>(); g != nullptr && g->parameterListSelection && isEnabled())
    {
        if (auto* p = parameter.get())
            p->isProbed = ! p->isProbed;

        g->repaint();
        return;
    }

    juce::Slider::mouseDown (e);
}

void ParameterSlider::mouseMove (const juce::MouseEvent& e)
{
    // Tested for null because moves keep arriving while Alt is held, and each would otherwise
    // replace the open range editor with a new one.
    if (e.mods.isAltDown() && rangeComponent == nullptr)
        showRangeComponent (true);
    else
        juce::Slider::mouseMove (e);
}

void ParameterSlider::mouseEnter (const juce::MouseEvent& e)
{
    refreshLabel();

    if (! isEnabled())
        repaintParentGraph();

    if (e.mods.isAltDown() && rangeComponent == nullptr)
        showRangeComponent (true);
    else
        juce::Slider::mouseEnter (e);
}

void ParameterSlider::mouseExit (const juce::MouseEvent& e)
{
    refreshLabel();

    if (! isEnabled())
        repaintParentGraph();

    juce::Slider::mouseExit (e);
}

void ParameterSlider::mouseDrag (const juce::MouseEvent& e)
{
    // Keeps a drag from turning a knob that a connection drives.
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void ParameterSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // Double clicking acts on connected knobs alone; an enabled one also skips the base class, so
    // it isn't reset to a default.
    if (isEnabled())
        return;

    auto* p = parameter.get();

    if (p == nullptr)
        return;

    // Index 0 is the first clone and -1 lies outside clones; both may go on.
    if (cloneIndexOf (node.get()) > 0)
    {
        mivo::showMessageBox ("Use the first clone", "Double click on the first clone parameter to remove the connection", 1);
        return;
    }

    // The empty description stands for no source and so removes the connection. The knob then
    // takes over the parameter's current value, without writing it to the tree.
    p->addConnectionFrom (juce::var());
    setValue (p->getValue(), juce::dontSendNotification);
}

void ParameterSlider::timerCallback()
{
    const double v = getValueToDisplay();

    // Nothing to draw once the value rests and the flash has died away.
    if (juce::approximatelyEqual (v, lastModulationValue) && modulationFlash == 0.0f)
        return;

    // The lower bound keeps the division below defined for an empty range.
    const double range = juce::jmax (1.0e-9, getMaximum() - getMinimum());

    // A move of more than 1 % of the range since the last flash starts a new one. In 0 to 100,
    // going from 50 to 50.5 is too little, but 50 remains the reference, so a slow drift flashes
    // once it passes 51.
    if (std::abs (v - lastModulationValue) / range > 0.01)
    {
        lastModulationValue = v;
        modulationFlash = 1.0f;
        refreshLabel();
    }
    else
    {
        // A full flash fades to zero in 13 ticks: twelve leave 0.04, and the next is held at 0.
        modulationFlash = juce::jmax (0.0f, modulationFlash - 0.08f);
    }

    repaint();
}

void ParameterSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    if (modulationFlash > 0.0f && automated)
    {
        // The ring lies 8.8 pixels inside the 48 pixel face, which leaves 48 - 17.6 = 30.4 for its
        // size; at width 100 its left edge is 26 + 8.8 = 34.8.
        const float x = (float) (getWidth() - 48) / 2.0f + 8.8f;
        const float y = (float) (juce::jmin (getHeight(), 48) - 48) / 2.0f + 3.0f + 8.8f;
        g.setColour (juce::Colours::white.withAlpha (modulationFlash * 0.7f));
        g.drawEllipse (x, y, 30.4f, 30.4f, 4.0f);
    }

    if (dragOverState != -1)
    {
        g.setColour (juce::Colour (0xff90ffb1));
        g.drawRect (getLocalBounds(), 1);
    }

    // A knob that refuses a drag gets no exit call from JUCE, so the mark is cleared here, by the
    // first paint after the mouse buttons are up.
    if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        dropRefused = false;

    if (dropRefused)
    {
        const int s = juce::jmin (getWidth(), 16);
        // The cast picks the overload that takes alpha from 0 to 255; 0x66 is 40 %.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        g.drawLine ((float) (getWidth() - s), 0.0f, (float) getWidth(), (float) juce::jmin (getHeight(), 16), 2.0f);
        g.drawLine ((float) getWidth(), 0.0f, (float) (getWidth() - s), (float) juce::jmin (getHeight(), 16), 2.0f);
    }
}

//==============================================================================
std::pair<juce::String, juce::String> ParameterSlider::getDropRefusal (juce::Component* source) const
{
    if (cloneIndexOf (node.get()) > 0)
        return { "Must connect to first clone", "You need to connect the first clone" };

    // The drag may start on the node's box itself or on something inside it; both lead to the same
    // box.
    auto* sourceBox = source != nullptr ? (dynamic_cast<NodeComponent*> (source) != nullptr ? dynamic_cast<NodeComponent*> (source)
                                                                                             : source->findParentComponentOfClass<NodeComponent>())
                                        : nullptr;

    if (sourceBox != nullptr && sourceBox == findParentComponentOfClass<NodeComponent>())
        return { "Can't assign to itself", "You cannot modulate the node with itself" };

    return {};
}

bool ParameterSlider::isInterestedInDragSource (const SourceDetails& details)
{
    auto* source = details.sourceComponent.get();

    // Gives no refusal mark: the knob under its own drag, or without a parameter, just ignores it.
    if (source == this || parameter.get() == nullptr)
        return false;

    // Returning false keeps JUCE from sending enter, exit or drop, so the flag and repaint are
    // what tells the user.
    auto refuse = [this]
    {
        dropRefused = true;
        repaint();
        return false;
    };

    // A local cable capsule connects send and receive nodes only; taken here, its drop would
    // disconnect whatever drives the knob.
    if (dynamic_cast<cable::dynamic::editor*> (source) != nullptr)
        return false;

    auto* sourceBox = source != nullptr ? source->findParentComponentOfClass<NodeComponent>() : nullptr;
    auto* sourceNode = sourceBox != nullptr ? sourceBox->getNode() : nullptr;
    auto* ownNode = node.get();

    // A source outside any node has no place in the graph to check, so its description decides: an
    // object is accepted, plain text is not.
    if (sourceNode == nullptr || ownNode == nullptr)
        return details.description.getDynamicObject() != nullptr;

    if (auto* container = dynamic_cast<NodeContainer*> (ownNode))
    {
        juce::ignoreUnused (container);
        const auto ownTree = ownNode->getValueTree();

        // A container's knob can't be driven by the container or by anything nested in it at any
        // depth. ValueTree equality means the same tree, not equal contents.
        if (sourceNode->getValueTree() == ownTree || sourceNode->getValueTree().isAChildOf (ownTree))
            return refuse();
    }

    // Connections start and end at the first clone; a node outside clones has -1 and passes.
    if (cloneIndexOf (sourceNode) > 0 || cloneIndexOf (ownNode) > 0)
        return refuse();

    if (sourceNode == ownNode)
        return refuse();

    const bool sourceInClone = sourceNode->findParentNodeOfType<CloneNode>() != nullptr;
    const bool ownInClone = ownNode->findParentNodeOfType<CloneNode>() != nullptr;

    // The clone value nodes sit outside the clone container and send into its first clone.
    const auto sourceType = sourceNode->getFactoryPath().fromFirstOccurrenceOf (".", false, false);
    // The type is the part after the first dot, so "a.b" gives "b"; a path without a dot gives an
    // empty text and has no flag looked up.
    const bool sendsIntoClones = sourceType.isNotEmpty() && NodeFlagRegistry::hasFlag (sourceType, NodeFlagRegistry::Flags::IsCloneCableNode);

    // Source and target must both be inside clones or both outside. The exception works one way: a
    // clone cable node outside may drive a knob inside.
    if (sourceInClone != ownInClone && ! (sendsIntoClones && ownInClone))
        return refuse();

    return true;
}

void ParameterSlider::itemDragEnter (const SourceDetails&)
{
    dragOverState = 1;
    repaint();
}

void ParameterSlider::itemDragExit (const SourceDetails&)
{
    dragOverState = -1;
    dropRefused = false;
    repaint();
}

void ParameterSlider::itemDropped (const SourceDetails& details)
{
    dragOverState = -1;
    dropRefused = false;
    repaint();

    // A source outside any node leaves isInterestedInDragSource before its clone test, so a drop
    // on a later clone is caught here.
    const auto refusal = getDropRefusal (details.sourceComponent.get());

    if (refusal.first.isNotEmpty())
    {
        mivo::showMessageBox (refusal.first, refusal.second, 3);
        return;
    }

    if (auto* p = parameter.get())
        currentConnection = p->addConnectionFrom (details.description);
}

//==============================================================================
MacroParameterSlider::MacroParameterSlider (NodeBase* n, int parameterIndex) : slider (n, parameterIndex)
{
    addAndMakeVisible (slider);
    // Listens to the knob and its children as well; outside edit mode mouseDrag ignores what
    // arrives.
    slider.addMouseListener (this, true);
    setName (slider.getName());
}

void MacroParameterSlider::resized()
{
    slider.setBounds (getLocalBounds());
}

void MacroParameterSlider::setEditEnabled (bool shouldBeEnabled)
{
    editEnabled = shouldBeEnabled;
    // In edit mode knob and label let clicks through to this component, so a drag starts a
    // connection and doesn't turn the knob.
    slider.setInterceptsMouseClicks (! editEnabled, ! editEnabled);
}

void MacroParameterSlider::mouseDrag (const juce::MouseEvent&)
{
    if (! editEnabled)
        return;

    auto* n = slider.getNode();
    auto* container = findParentComponentOfClass<juce::DragAndDropContainer>();

    // mouseDrag comes for each movement, but one gesture may start just one drag.
    if (n == nullptr || container == nullptr || container->isDragAndDropActive())
        return;

    container->startDragging (createDragDescription (n->getId(), slider.getName(), false), this);
}
} // namespace scriptnode
