/*
 * Keeps a channel matrix, its stored text and two lookup tables in step. A matrix change reaches
 * updateData(), which writes the text and rebuilds the tables; a text change from outside goes
 * through restoreFromText() into the matrix. Two flags steer this: updating stops a write from
 * coming back as a restore, and storing keeps channel counts set by preparation out of the text.
 */
#include "dsp_network/nodes/logic/MatrixNodeState.h"

#include "toolkit/valuetree/ValueTreeConverters.h"

namespace scriptnode::routing
{
MatrixNodeState::MatrixNodeState (juce::UndoManager* um) : undoManager (um)
{
    // The default routing plays until something is stored; nothing is written yet.
    refreshTables();
}

MatrixNodeState::~MatrixNodeState()
{
    // The callback captures this, so it is cleared before the members go.
    embeddedData.changeCallback = nullptr;
}

void MatrixNodeState::initialise (NodeBase* n)
{
    // Set before the property is bound, so that a text already stored can reach the matrix.
    embeddedData.changeCallback = [this] (juce::Identifier, juce::var v)
    {
        // The echo of our own write.
        if (! updating)
            restoreFromText (v.toString());
    };

    embeddedData.initialise (n);
}

bool MatrixNodeState::restoreFromText (const juce::String& text)
{
    if (text.isEmpty())
        return false;

    auto tree = mivo::ValueTreeConverters::convertBase64ToValueTree (text);

    // A text that holds no matrix leaves the routing as it was.
    if (! tree.isValid() || tree.getType() != getMatrix().exportAsValueTree().getType())
        return false;

    getMatrix().restoreFromValueTree (tree);
    return true;
}

void MatrixNodeState::setProcessingChannels (int numSources, int numDestinations)
{
    {
        // The setters may call back into updateData(); with storing off, that refreshes the tables
        // without writing.
        const juce::ScopedValueSetter<bool> svs (storing, false);
        getMatrix().setNumSourceChannels (numSources);
        getMatrix().setNumDestinationChannels (numDestinations);
    }

    // Covers the case where the counts were unchanged and no callback came.
    refreshTables();
}

void MatrixNodeState::updateData()
{
    // Also skips the single edits inside editMatrix(), which calls this once afterwards.
    if (updating)
        return;

    const juce::ScopedValueSetter<bool> svs (updating, true);

    if (storing)
        embeddedData.storeValue (mivo::ValueTreeConverters::convertValueTreeToBase64 (getMatrix().exportAsValueTree()), undoManager);

    refreshTables();
}

void MatrixNodeState::refreshTables()
{
    const auto& m = getMatrix();
    const auto numSources = juce::jmin (m.getNumSourceChannels(), numTableEntries);
    const auto numDestinations = m.getNumDestinationChannels();

    auto toEntry = [numDestinations] (int destination)
    {
        // A negative or too large destination becomes 255: with 2 destinations, 0 and 1 pass, -1
        // and 2 do not.
        return juce::isPositiveAndBelow (destination, numDestinations) ? (juce::uint8) destination : notRouted;
    };

    // Runs over the full table, so entries beyond the source count lose their old routing.
    for (int i = 0; i < numTableEntries; ++i)
    {
        const bool used = i < numSources;
        channelTable[(size_t) i].store (used ? toEntry (m.getConnectionForSourceChannel (i)) : notRouted, std::memory_order_relaxed);
        sendTable[(size_t) i].store (used ? toEntry (m.getSendForSourceChannel (i)) : notRouted, std::memory_order_relaxed);
    }
}
} // namespace scriptnode::routing
