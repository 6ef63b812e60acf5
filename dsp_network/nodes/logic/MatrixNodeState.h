#pragma once

#include "dsp_network/network/NodeProperty.h"
#include "modules/core/RoutableProcessor.h"

#include <array>

namespace scriptnode::routing
{
/** The state of a routing matrix node: an engine channel matrix kept in the node's
    "EmbeddedData" property (the matrix tree, GZIP-compressed, as base-64 text) and turned into
    the two tables the audio callback reads. Every change of the matrix writes the property; a
    change of the property from outside (undo, a restored network) restores the matrix.

    The tables have one entry per input channel, at most 16; a restored matrix that claims more
    channels is cut to 16 by the matrix itself, and the tables never look past their size.
*/
class MatrixNodeState : public mivo::RoutableProcessor
{
public:
    static constexpr int numTableEntries = 16;
    /** Table value of an input that goes nowhere. */
    static constexpr juce::uint8 notRouted = 255;

    explicit MatrixNodeState (juce::UndoManager* um = nullptr);
    ~MatrixNodeState() override;

    /** Binds "EmbeddedData" and restores the matrix from a stored text. */
    void initialise (NodeBase* n);

    void numSourceChannelsChanged() override { updateData(); }
    void numDestinationChannelsChanged() override { updateData(); }
    void connectionChanged() override { updateData(); }

    /** Entry i: the output channel of input i, or 255. */
    const std::array<juce::uint8, numTableEntries>& getChannelTable() const noexcept { return channelTable; }
    /** Entry i: the send channel of input i, or 255. */
    const std::array<juce::uint8, numTableEntries>& getSendTable() const noexcept { return sendTable; }

    juce::String getEmbeddedData() const { return embeddedData.getValue(); }

private:
    void updateData();
    void restoreFromText (const juce::var& text);

    NodePropertyT<juce::String> embeddedData { GraphIds::EmbeddedData, juce::String() };
    juce::UndoManager* undoManager;
    bool updating = false;

    std::array<juce::uint8, numTableEntries> channelTable;
    std::array<juce::uint8, numTableEntries> sendTable;

    JUCE_DECLARE_NON_COPYABLE (MatrixNodeState)
};
} // namespace scriptnode::routing
