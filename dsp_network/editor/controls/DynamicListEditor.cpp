/*
 * Shows a node's output list as a row of drag handles and lets buttons grow or shrink it. The add
 * and remove buttons only write the node's "NumParameters" property; the handles change later,
 * when timerCallback() finds that the list's output count differs from the number of handles. A
 * handle's colour, label and drag description follow from its index and the output count it was
 * given. Handles also work without this editor: addPair() sets up two of them in another
 * component.
 */
#include "dsp_network/editor/controls/DynamicListEditor.h"

#include "dsp_network/editor/controls/MultiConnectionEditor.h"
#include "dsp_network/editor/nodes/NodeComponent.h"
#include "dsp_network/editor/properties/PropertyRows.h"
#include "dsp_network/network/NodeParameter.h"

namespace scriptnode::parameter::ui
{
// The add, delete and edit icons are drawn in a unit square; an unknown id gives an empty path.
juce::Path Factory::createPath (const juce::String& id) const
{
    juce::Path p;

    if (id == "add")
    {
        p.addRectangle (0.4f, 0.0f, 0.2f, 1.0f);
        p.addRectangle (0.0f, 0.4f, 1.0f, 0.2f);
    }
    else if (id == "delete")
    {
        p.addRectangle (0.0f, 0.4f, 1.0f, 0.2f);
    }
    else if (id == "drag")
    {
        p = ModulationSourceBaseComponent::createHandleIcon();
    }
    else if (id == "edit")
    {
        // A pencil.
        p.addRectangle (0.35f, 0.0f, 0.3f, 0.75f);
        p.addTriangle (0.35f, 0.8f, 0.65f, 0.8f, 0.5f, 1.0f);
        // Turning by 45 degrees about the centre of the unit square moves the tip from the bottom
        // to the lower left.
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f, 0.5f, 0.5f));
    }

    return p;
}

dynamic_list_editor::DragComponent::DragComponent (int outputIndex, mivo::PooledUIUpdater* updater)
    : ModulationSourceBaseComponent (updater), index (outputIndex)
{
}

NodeBase* dynamic_list_editor::DragComponent::getNode() const
{
    auto* nc = findParentComponentOfClass<NodeComponent>();
    return nc != nullptr ? nc->getNode() : nullptr;
}

bool dynamic_list_editor::DragComponent::isConnectedToParameter (Parameter* p) const
{
    // The count starts at 0, so a handle that never got setNumOutputs() reports no connection.
    return index < countOutputs() && outputListsParameter (getNode(), index, p);
}

juce::String dynamic_list_editor::DragComponent::getHandleText() const
{
    return labelFunction ? labelFunction (index) : juce::String (index + 1);
}

juce::var dynamic_list_editor::DragComponent::createDragDescriptionFor (ModulationSourceNode& source) const
{
    // The output's index goes as the source parameter: the drop connects that slot of the list.
    return createDragDescription (source.getId(), juce::String (index), false);
}

juce::Colour dynamic_list_editor::DragComponent::getOutputColour (int index, int numOutputs)
{
    if (numOutputs <= 0)
        return juce::Colours::black;

    // Dividing by the count keeps the hue below 0.8 for a valid index: four outputs get 0.2, 0.35,
    // 0.5 and 0.65.
    return juce::Colour::fromHSV ((float) index / (float) numOutputs * 0.6f + 0.2f, 0.3f, 1.0f, 1.0f);
}

void dynamic_list_editor::DragComponent::addPair (juce::Component& owner, DragComponent& first, DragComponent& second,
                                                  const juce::String& firstLabel, const juce::String& secondLabel)
{
    // The strings are captured by value because the handles keep the function after this call has
    // returned.
    auto label = [firstLabel, secondLabel] (int index) { return index != 0 ? secondLabel : firstLabel; };

    for (auto* d : { &first, &second })
    {
        d->setTextFunction (label);
        d->setNumOutputs (2);
        owner.addAndMakeVisible (d);
    }
}

juce::Colour dynamic_list_editor::DragComponent::getCurrentColour() const
{
    // The handle is 0.5 opaque at rest, 0.6 under the mouse and 0.8 while pressed there.
    float alpha = isMouseOver (true) ? 0.6f : 0.5f;

    if (isMouseButtonDown (true))
        alpha += 0.2f;

    return getOutputColour (index, numOutputs).withAlpha (alpha);
}

void dynamic_list_editor::DragComponent::paint (juce::Graphics& g)
{
    paintHandle (g, getLocalBounds().toFloat(), getCurrentColour(), getHandleText());
}

void dynamic_list_editor::DragComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* owner = findParentComponentOfClass<dynamic_list_editor>();
    auto* list = owner != nullptr ? owner->getObject() : nullptr;

    // Handles outside a list editor keep the source's own menu.
    if (list == nullptr || ! e.mods.isRightButtonDown())
    {
        ModulationSourceBaseComponent::mouseDown (e);
        return;
    }

    if (auto* output = list->getOutput (index))
        showPopupInViewport (this, new MultiConnectionEditor::WrappedOutputEditor (*output));
}

dynamic_list_editor::dynamic_list_editor (dynamic_list* list, mivo::PooledUIUpdater* u)
    : ScriptnodeExtraComponent<dynamic_list> (list, u),
      updater (u),
      addButton ("add", this, factory),
      removeButton ("delete", this, factory),
      editButton ("edit", this, factory)
{
    addButton.setTooltip ("Add a connection output");
    removeButton.setTooltip ("Remove the last connection output");

    for (auto* b : { &addButton, &removeButton, &editButton })
        addAndMakeVisible (b);

    // setSize() runs resized() while there are no handles yet; timerCallback() then builds them at
    // once instead of on the first tick.
    setSize (256, 70);
    timerCallback();
}

dynamic_list_editor::~dynamic_list_editor()
{
    stop();
}

void dynamic_list_editor::setNumOutputs (int n)
{
    // Without a surrounding node component there is no property to write, and the call does
    // nothing.
    if (auto* nc = findParentComponentOfClass<NodeComponent>())
        if (auto* node = nc->getNode())
            node->setNodePropertyValue ("NumParameters", n);
}

void dynamic_list_editor::buttonClicked (juce::Button* b)
{
    auto* list = getObject();

    if (list == nullptr)
        return;

    if (b == &editButton)
    {
        showConnectionEditor();
        return;
    }

    const int n = list->countOutputs();

    // The ends are kept: more than eight outputs do not fit, fewer than none do not exist.
    if (b == &addButton && n < maxOutputs)
        setNumOutputs (n + 1);
    else if (b == &removeButton && n > 0)
        setNumOutputs (n - 1);
}

void dynamic_list_editor::showConnectionEditor()
{
    auto* list = getObject();

    if (list == nullptr)
        return;

    // Outputs without connections have nothing to edit: no empty popup for them.
    auto editor = std::make_unique<MultiConnectionEditor> (list);

    // release() gives the editor away to the popup; an editor with nothing to show is deleted here
    // by its unique_ptr.
    if (editor->getNumOutputEditors() > 0)
        showPopupInViewport (&editButton, editor.release());
}

void dynamic_list_editor::timerCallback()
{
    auto* list = getObject();

    if (list == nullptr)
        return;

    // A new count rebuilds the whole row, since it shifts the colours too: going from two to three
    // outputs moves the hue of index 1 from 0.5 to 0.4.
    if (list->countOutputs() != dragComponents.size())
    {
        dragComponents.clear();

        for (int i = 0; i < list->countOutputs(); ++i)
        {
            auto* d = dragComponents.add (new DragComponent (i, updater));
            d->setNumOutputs (list->countOutputs());
            addAndMakeVisible (d);
        }

        // The editor's own size has not changed, so the new handles get no bounds unless the
        // layout is run here.
        resized();
    }

    // Labels are set again on each tick, which also covers rebuilt handles and functions added
    // after construction. Handles beyond the end of textFunctions show their number, counted from
    // 1.
    for (int i = 0; i < dragComponents.size(); ++i)
        if (i < textFunctions.size())
            dragComponents[i]->setTextFunction (textFunctions[i]);
}

void dynamic_list_editor::resized()
{
    auto b = getLocalBounds();
    b.removeFromTop (5);

    // Hiding the add button gives the space of the whole button row to the handles. At the default
    // height of 70 they get 28 pixels with the buttons and 65 without.
    if (addButton.isVisible())
    {
        addButton.setBounds (2, 7, 18, 18);
        removeButton.setBounds (24, 7, 18, 18);
        editButton.setBounds (46, 7, 18, 18);
        b.removeFromTop (22 + 5);
        b.removeFromBottom (10);
    }

    if (dragComponents.isEmpty())
        return;

    // The empty check above prevents a division by zero. The width is rounded down, so three
    // handles in 256 pixels take 85 each and leave one pixel free.
    const int w = b.getWidth() / dragComponents.size();

    for (auto* d : dragComponents)
        d->setBounds (b.removeFromLeft (w));
}
} // namespace scriptnode::parameter::ui
