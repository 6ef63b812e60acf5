#pragma once

#include "dsp_network/network/NodeProperty.h"
#include "modules/core/RoutableProcessor.h"

#include <array>
#include <atomic>

namespace scriptnode::routing
{
/** The state of a routing matrix node: an engine channel matrix kept in the node's
    "EmbeddedData" property (the matrix tree, GZIP-compressed, as base-64 text) and turned into
    the two tables the audio callback reads. Every change of the matrix writes the property; a
    change of the property from outside (undo, a restored network) restores the matrix.

    The tables have one entry per input channel, at most 16; a restored matrix that claims more
    channels is cut to 16 by the matrix itself, and the tables never look past their size. The
    message thread writes the entries while the audio thread may read them: each is an atomic
    byte, read relaxed.
*/
class MatrixNodeState : public mivo::RoutableProcessor
{
public:
    static constexpr int numTableEntries = 16;
    /** Table value of an input that goes nowhere. */
    static constexpr juce::uint8 notRouted = 255;

    using Table = std::array<juce::uint8, numTableEntries>;

    explicit MatrixNodeState (juce::UndoManager* um = nullptr);
    ~MatrixNodeState() override;

    /** Binds "EmbeddedData" and restores the matrix from a stored text. */
    void initialise (NodeBase* n);

    void numSourceChannelsChanged() override { updateData(); }
    void numDestinationChannelsChanged() override { updateData(); }
    void connectionChanged() override { updateData(); }

    /** Entry i: the output channel of input i, or 255. A copy of the table as it is now. */
    Table getChannelTable() const noexcept { return snapshot (channelTable); }
    /** Entry i: the send channel of input i, or 255. */
    Table getSendTable() const noexcept { return snapshot (sendTable); }

    /** Audio thread: one entry of either table (i below numTableEntries). */
    juce::uint8 getChannelEntry (int i) const noexcept { return channelTable[(size_t) i].load (std::memory_order_relaxed); }
    juce::uint8 getSendEntry (int i) const noexcept { return sendTable[(size_t) i].load (std::memory_order_relaxed); }

    juce::String getEmbeddedData() const { return embeddedData.getValue(); }

    /** Restores the matrix from a stored text; false (and the routing left as it was) when the
        text holds no routing matrix. */
    bool restoreFromText (const juce::String& text);

    /** Runs several matrix edits and writes the state once at the end. */
    template <typename F>
    void editMatrix (F&& edit)
    {
        {
            const juce::ScopedValueSetter<bool> svs (updating, true);
            edit (getMatrix());
        }

        updateData();
    }

protected:
    /** Sets the channel counts the node processes with and refreshes the tables; the counts come
        from preparation, so this writes nothing into "EmbeddedData". */
    void setProcessingChannels (int numSources, int numDestinations);

private:
    using AtomicTable = std::array<std::atomic<juce::uint8>, numTableEntries>;

    static Table snapshot (const AtomicTable& t) noexcept
    {
        Table copy;

        for (size_t i = 0; i < copy.size(); ++i)
            copy[i] = t[i].load (std::memory_order_relaxed);

        return copy;
    }

    void updateData();
    void refreshTables();

    NodePropertyT<juce::String> embeddedData { GraphIds::EmbeddedData, juce::String() };
    juce::UndoManager* undoManager;
    bool updating = false;
    bool storing = true;

    AtomicTable channelTable;
    AtomicTable sendTable;

    JUCE_DECLARE_NON_COPYABLE (MatrixNodeState)
};
} // namespace scriptnode::routing
