/*
 * Turns three buttons into edits of the clone container's value tree. Hide writes a node property,
 * delete strips the container down to its first clone, and duplicate asks for a number, strips the
 * container the same way and then copies the first clone. Both edits set the network's
 * cloneEditInProgress flag while they change the child list. The container is held weakly and
 * looked up again whenever a button or an answer needs it.
 */
#include "dsp_network/editor/graph/CloneOptionComponent.h"

#include "dsp_network/containers/CloneContainer.h"
#include "dsp_network/network/DspNetwork.h"
#include "ui/dialogs/MessageBoxes.h"

namespace scriptnode
{
CloneOptionComponent::CloneOptionComponent (CloneNode* cloneContainer)
    : hideButton ("hide", this, factory), duplicateButton ("duplicate", this, factory), deleteButton ("delete", this, factory),
      node (cloneContainer)
{
    hideButton.enableToggleMode();

    if (cloneContainer != nullptr)
        hideButton.setToggleStateAndUpdateIcon ((bool) cloneContainer->getValueTree()[GraphIds::ShowClones], true);

    addAndMakeVisible (duplicateButton);
    addAndMakeVisible (hideButton);
    addAndMakeVisible (deleteButton);
    setSize (24, 90);
}

void CloneOptionComponent::resized()
{
    // At the initial 24 x 90 the three slots are 24 high, which puts 20 x 20 buttons at y = 2, 26
    // and 50. In a low box the later slots shrink first.
    const int w = getWidth(), h = getHeight();
    const int s = juce::jmin (w, h);
    const int s2 = juce::jmin (w, h - s);
    const int s3 = juce::jmin (h - s - s2, w);

    auto box = [] (int x, int y, int bw, int bh) { return juce::Rectangle<int> (x, y, juce::jmax (0, bw), juce::jmax (0, bh)); };
    duplicateButton.setBounds (box (2, 2, w - 4, s - 4));
    hideButton.setBounds (box (2, s + 2, w - 4, s2 - 4));
    deleteButton.setBounds (box (2, s + s2 + 2, w - 4, s3 - 4));
}

int CloneOptionComponent::parseCloneCount (const juce::String& answer)
{
    const auto t = answer.trim();
    // "12" gives 12 and " -3 " gives -3, while "12a" or an empty answer gives 0, which
    // setNumClones() treats as one clone.
    return t.containsOnly ("0123456789-") && t.isNotEmpty() ? t.getIntValue() : 0;
}

void CloneOptionComponent::removeAllButFirst (CloneNode& c)
{
    auto* network = c.getRootNetwork();

    if (network == nullptr)
        return;

    // Recorded in the undo manager, so that a removal the user did not mean can be taken back.
    auto* um = network->getUndoManager();
    c.getValueTree().removeProperty (GraphIds::DisplayedClones, um);

    juce::StringArray removedIds;
    auto nodes = c.getValueTree().getChildWithName (GraphIds::Nodes);

    {
        juce::ScopedValueSetter<bool> svs (network->cloneEditInProgress, true);

        while (nodes.getNumChildren() > 1)
        {
            // The ID is read before the removal, because the index names another child afterwards.
            // Removing index 1 repeatedly leaves the first clone untouched.
            removedIds.add (nodes.getChild (1)[GraphIds::ID].toString());
            nodes.removeChild (1, um);
        }
    }

    // Without undo nothing can bring the nodes back: drop them once they are out of the graph.
    if (um == nullptr && ! removedIds.isEmpty())
    {
        juce::WeakReference<DspNetwork> safeNetwork (network);

        // The network may be gone by the time the message runs, hence the weak reference; the IDs
        // travel by value.
        juce::MessageManager::callAsync ([safeNetwork, removedIds]
        {
            if (auto* n = safeNetwork.get())
                for (auto& id : removedIds)
                    n->deleteIfUnused (id);
        });
    }
}

void CloneOptionComponent::setNumClones (CloneNode& c, int n)
{
    // Starting from one clone means that the new ones are copies of the first, whatever the others
    // contained.
    removeAllButFirst (c);

    auto* network = c.getRootNetwork();

    if (network == nullptr || n <= 0)
        return;

    auto nodes = c.getValueTree().getChildWithName (GraphIds::Nodes);

    if (nodes.getNumChildren() == 0)
        return;

    juce::ScopedValueSetter<bool> svs (network->cloneEditInProgress, true);

    // The first clone counts towards n: 4 makes three copies, and 500 makes 127 for a total of
    // 128.
    for (int i = 1; i < juce::jmin (n, maxClones); ++i)
    {
        juce::Array<std::pair<juce::String, juce::String>> changes;
        auto copy = network->cloneValueTreeWithNewIds (nodes.getChild (0), changes, true);

        // The copy is not in the network's tree yet, so its new IDs need no undo step; only adding
        // it below is recorded.
        for (auto& ch : changes)
            DspNetwork::changeNodeId (copy, ch.first, ch.second, nullptr);

        network->createFromValueTree (c.isPolyphonic(), copy, true);
        nodes.addChild (copy, -1, network->getUndoManager());
    }
}

void CloneOptionComponent::buttonClicked (juce::Button* b)
{
    auto* c = dynamic_cast<CloneNode*> (node.get());

    if (c == nullptr)
        return;

    if (b == &hideButton)
    {
        c->setNodeProperty (GraphIds::ShowClones, hideButton.getToggleState());
    }
    else if (b == &deleteButton)
    {
        removeAllButFirst (*c);
    }
    else if (b == &duplicateButton)
    {
        // Asked first: the clones are only replaced once there is an answer.
        NodeBase::WeakPtr safeNode (c);

        mivo::showNameInputBox ("NumClones", "Enter the number of clones you want to create", [safeNode] (juce::String answer)
        {
            // The container can be deleted while the box is open, so it is looked up again here.
            if (auto* clone = dynamic_cast<CloneNode*> (safeNode.get()))
                setNumClones (*clone, parseCloneCount (answer));
        });
    }
}
} // namespace scriptnode
