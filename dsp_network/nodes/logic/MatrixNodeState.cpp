#include "dsp_network/nodes/logic/MatrixNodeState.h"

#include "scripting/interpreter/data/ScriptValueTreeConverters.h"

namespace scriptnode::routing
{
MatrixNodeState::MatrixNodeState (juce::UndoManager* um) : undoManager (um)
{
    channelTable.fill (notRouted);
    sendTable.fill (notRouted);
}

MatrixNodeState::~MatrixNodeState()
{
    embeddedData.changeCallback = nullptr;
}

void MatrixNodeState::initialise (NodeBase* n)
{
    embeddedData.changeCallback = [this] (juce::Identifier, juce::var v) { restoreFromText (v); };
    embeddedData.initialise (n);
}

void MatrixNodeState::restoreFromText (const juce::var& text)
{
    // The echo of our own write, or nothing stored yet.
    if (updating || text.toString().isEmpty())
        return;

    auto tree = mivo::ValueTreeConverters::convertBase64ToValueTree (text.toString());

    // A text that holds no tree leaves the routing as it was.
    if (tree.isValid())
        getMatrix().restoreFromValueTree (tree);
}

void MatrixNodeState::updateData()
{
    if (updating)
        return;

    const juce::ScopedValueSetter<bool> svs (updating, true);

    auto& m = getMatrix();
    embeddedData.storeValue (mivo::ValueTreeConverters::convertValueTreeToBase64 (m.exportAsValueTree()), undoManager);

    channelTable.fill (notRouted);
    sendTable.fill (notRouted);

    const auto numSources = juce::jmin (m.getNumSourceChannels(), numTableEntries);
    const auto numDestinations = m.getNumDestinationChannels();

    auto toEntry = [numDestinations] (int destination)
    {
        return juce::isPositiveAndBelow (destination, numDestinations) ? (juce::uint8) destination : notRouted;
    };

    for (int i = 0; i < numSources; ++i)
    {
        channelTable[(size_t) i] = toEntry (m.getConnectionForSourceChannel (i));
        sendTable[(size_t) i] = toEntry (m.getSendForSourceChannel (i));
    }
}
} // namespace scriptnode::routing
