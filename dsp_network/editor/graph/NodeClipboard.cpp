#include "dsp_network/editor/graph/NodeClipboard.h"

#include "dsp_network/containers/NodeContainer.h"
#include "dsp_network/network/DspNetwork.h"
#include "toolkit/valuetree/ValueTreeConverters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

namespace scriptnode
{
namespace
{
/** Counts the trees below t; stops (false) past the depth or the count limit. */
bool withinLimits (const juce::ValueTree& t, int depth, int& count)
{
    // A node nests in a "Nodes" tree, so a tree path is about twice as deep as the node path.
    if (depth > 2 * DspNetwork::maxTreeDepth + 4 || ++count > NodeClipboard::maxTrees)
        return false;

    for (const auto& c : t)
        if (! withinLimits (c, depth + 1, count))
            return false;

    return true;
}
} // namespace

juce::String NodeClipboard::toText (const juce::ValueTree& nodeTree)
{
    return juce::String (marker) + mivo::ValueTreeConverters::convertValueTreeToBase64 (nodeTree);
}

bool NodeClipboard::isAcceptableNodeTree (const juce::ValueTree& tree)
{
    int count = 0;
    return tree.hasType (GraphIds::Node) && withinLimits (tree, 0, count);
}

juce::ValueTree NodeClipboard::fromText (const juce::String& text)
{
    // Clipboard text from another program may be any bytes: JUCE walks a text by its characters,
    // and past a broken one it reads beyond the end, so only whole UTF-8 goes on.
    const char* const raw = text.toRawUTF8();
    const auto numBytes = std::strlen (raw);

    if (numBytes > (size_t) maxTextLength * 4 || ! juce::CharPointer_UTF8::isValidString (raw, (int) numBytes))
        return {};

    // A copy sizes its buffer by re-encoding the characters but copies the bytes: an overlong or
    // out-of-range sequence re-encodes shorter and the copy would run past its buffer.
    if (juce::CharPointer_UTF8::getBytesRequiredFor (juce::CharPointer_UTF8 (raw)) != numBytes)
        return {};

    if (text.length() > maxTextLength)
        return {};

    const int start = text.indexOf (marker);

    if (start < 0)
        return {};

    // The decoder checks the claimed size against the text and the compressed size against its limit.
    auto tree = mivo::ValueTreeConverters::convertBase64ToValueTree (text.substring (start + (int) strlen (marker)).trim());
    return isAcceptableNodeTree (tree) ? tree : juce::ValueTree();
}

bool NodeClipboard::copyNode (const NodeBase* n)
{
    if (n == nullptr)
        return false;

    juce::SystemClipboard::copyTextToClipboard (toText (n->getValueTree()));
    return true;
}

juce::ValueTree NodeClipboard::readClipboard()
{
    return fromText (juce::SystemClipboard::getTextFromClipboard());
}

NodeBase* NodeClipboard::insertTree (DspNetwork& network, NodeBase* container, const juce::ValueTree& tree, int index)
{
    auto* c = dynamic_cast<NodeContainer*> (container);

    if (c == nullptr || ! isAcceptableNodeTree (tree))
        return nullptr;

    // A snippet of a node that is still in the network would otherwise bring back that node.
    juce::Array<std::pair<juce::String, juce::String>> changes;
    auto copy = network.cloneValueTreeWithNewIds (tree, changes, true);
    auto* n = network.createFromValueTree (network.isPolyphonic(), copy, true);

    if (n == nullptr)
        return nullptr;

    c->getNodeTree().addChild (n->getValueTree(), index, network.getUndoManager());
    network.runPostInitFunctions();
    network.deselectAll();
    network.addToSelection (n, 0);
    return n;
}
} // namespace scriptnode
