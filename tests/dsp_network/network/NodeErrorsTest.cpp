/*
 * Pins the wording of the error messages, the bookkeeping of the exception handler and the checks
 * on processing specs. An `Error` is a kind with an expected and an actual value, which
 * `getErrorMessage` turns into text. The handler keeps such errors per node and puts the node's id
 * in front of the message. The tests add, replace and remove entries in a fixed sequence, so the
 * expected count at each step depends on the steps before it.
 */
#include "common/TestHelpers.h"
#include "dsp_network/network/NetworkTestHelpers.h"
#include "dsp_network/network/SpecChecks.h"

#include <gtest/gtest.h>

using namespace scriptnode;
using namespace scriptnode::test;

// Compares whole strings, so markdown marks, double spaces and line breaks are part of the
// expectation.
TEST (NodeErrorTexts, EveryKindHasItsExactText)
{
    struct Case
    {
        // Initialised in the order kind, expected, actual: `{ 3, 2, 1 }` reads as "`1` (expected:
        // `2`)".
        Error e;
        const char* text;
    };

    // Some kinds use the two values differently. Kind 11 takes them as line and column, and kind
    // 14 selects its text by the actual value. Kind 19 packs two channel counts into one number:
    // 1002 is 1 input and 2 outputs. The last four rows are kinds without a text of their own,
    // which fall back to the general pattern with an empty title.
    const Case cases[] = {
        { { 1, 0, 0 }, "Can't find suitable parent node" },
        { { 3, 2, 1 }, "**Channel amount mismatch**:  \n`1` (expected: `2`)" },
        { { 4, 512, 256 }, "**Blocksize mismatch**:  \n`256` (expected: `512`)" },
        { { 5, 0, 0 }, "**Can't be used in frame processing context" },
        { { 6, 0, 7 }, "**Illegal block size: 7" },
        { { 7, 44100, 48000 }, "**Samplerate mismatch**:  \n`48000` (expected: `44100`)" },
        { { 8, 0, 0 }, "Initialisation error" },
        { { 9, 2, 3 }, "**Number of child nodes (3) exceed channels (2)." },
        { { 10, 4, 5 }, "**Number of modulation sources (5) exceed limit (4)." },
        { { 11, 12, 3 }, "**Compilation error** at Line 12, Column 3" },
        { { 12, 0, 0 }, "Node is being debugged" },
        { { 13, 0, 0 }, "Buffer used multiple times" },
        { { 14, 0, 1 }, "The OpType is not SetValue\n(use control.pma instead)" },
        { { 14, 0, 2 }, "The Converter is not identity\n(use the control.xfader instead)" },
        { { 14, 0, 3 }, "" },
        { { 15, 0, 0 }, "Can't use this node in a polyphonic network" },
        { { 16, 0, 0 }, "Use a `container.soft_bypass` node" },
        { { 17, 0, 0 }, "Can't compile networks with this node. Uncheck the `AllowCompilation` flag to remove the error." },
        { { 18, 0, 0 }, "Faust is disabled. Enable faust and recompile MIVO." },
        { { 19, 2, 1002 }, "**Faust node channel mismatch. Expected channels: `2`  \nActual input channels: `1`  \nActual output channels: `2`" },
        { { 20, 0, 0 }, "Clone container must have equal child nodes" },
        { { 22, 0, 0 }, "**Unscaled mod range mismatch.  \n> Copy range to source" },
        { { 0, 1, 2 }, "****:  \n`2` (expected: `1`)" },
        { { 2, 0, 0 }, "****:  \n`0` (expected: `0`)" },
        { { 21, 5, 6 }, "****:  \n`6` (expected: `5`)" },
        { { 40, 0, 9 }, "****:  \n`9` (expected: `0`)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getErrorMessage (c.e), juce::String (c.text)) << "kind " << c.e.error << " actual " << c.e.actual;

    // Gives the same text as kind 14 with an actual value of 1; a number without a text gives an
    // empty string.
    EXPECT_EQ (getCableTypeMessage (1), "The OpType is not SetValue\n(use control.pma instead)");
    EXPECT_EQ (getCableTypeMessage (7), "");
}

TEST (NodeErrorHandler, OneEntryPerNodeAndRemovalByKind)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "gain", 1.0), mathNode ("add", "other", 0.0) })));
    auto& h = rig.network->getExceptionHandler();
    auto* gain = rig.network->getNodeWithId ("gain");
    auto* other = rig.network->getNodeWithId ("other");

    h.addError (gain, { 3, 2, 1 }, {});
    // A second error for the same node replaces the first, so the count stays at 1 and the message
    // is that of kind 4.
    h.addError (gain, { 4, 512, 256 }, {});
    EXPECT_EQ (h.getNumErrors(), 1);
    EXPECT_EQ (h.getErrorMessage (gain), "gain - **Blocksize mismatch**:  \n`256` (expected: `512`)");

    // The cable kinds survive the sweep of every other kind.
    h.addError (other, { 14, 0, 1 }, {});
    h.removeError (other, NodeErrorHandler::allButCableKinds);
    EXPECT_EQ (h.getNumErrors(), 2);

    // The entry of "gain" is of kind 4, which the sweep does cover, so only the one of "other" is
    // left.
    h.removeError (gain, NodeErrorHandler::allButCableKinds);
    EXPECT_EQ (h.getNumErrors(), 1);

    h.addError (gain, { 3, 2, 1 }, {});
    h.addError (other, { 16, 0, 0 }, {}); // replaces the kind 14 entry
    // A null node stands for all nodes here: the kind 3 entry of "gain" goes, and the kind 16
    // entry of "other" remains.
    h.removeError (nullptr, 3);
    EXPECT_EQ (h.getNumErrors(), 1);
    // With null, the message of the remaining entry is returned, still with its node's id in
    // front.
    EXPECT_EQ (h.getErrorMessage (nullptr), "other - Use a `container.soft_bypass` node");

    // The custom text takes the place of the standard one, which for kind 8 would be
    // "Initialisation error".
    h.addCustomError (gain, 8, "custom text");
    EXPECT_EQ (h.getErrorMessage (gain), "gain - custom text");
}

TEST (NodeErrorHandler, AnEntryOfADeletedNodeGoesAtTheNextRemoval)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net")));
    // Created but not added to the root container, so `deleteIfUnused` can delete it below.
    auto* loose = rig.network->create ("math.mul", "loose");
    auto& h = rig.network->getExceptionHandler();
    h.addError (loose, { 8, 0, 0 }, {});
    ASSERT_EQ (h.getNumErrors(), 1);

    EXPECT_TRUE (rig.network->deleteIfUnused ("loose"));
    // No entry has kind 99, so the entry disappears only because its node no longer exists. The
    // call passes null, as `loose` is dangling after the deletion.
    h.removeError (nullptr, 99);
    EXPECT_EQ (h.getNumErrors(), 0);
}

TEST (SpecChecks, SpecificationsAreComparedChannelsFirst)
{
    auto specs = [] (double sr, int bs, int ch) { PrepareSpecs ps; ps.sampleRate = sr; ps.blockSize = bs; ps.numChannels = ch; return ps; };

    // Turns a thrown `Error` into a return value. A default `Error` means that nothing was thrown,
    // which is what the first check below expects for specs that were never set.
    auto thrown = [] (auto&& f) -> Error
    {
        try { f(); }
        catch (Error& e) { return e; }
        return {};
    };

    EXPECT_EQ (thrown ([&] { SpecChecks::checkSpecsMatch ({}, specs (48000, 256, 1)); }), Error {});
    // Channels, block size and sample rate all differ, and the channel mismatch is the one
    // reported.
    EXPECT_EQ (thrown ([&] { SpecChecks::checkSpecsMatch (specs (44100, 512, 2), specs (48000, 256, 1)); }), (Error { 3, 2, 1 }));
    EXPECT_EQ (thrown ([&] { SpecChecks::checkSpecsMatch (specs (44100, 512, 2), specs (48000, 512, 2)); }), (Error { 7, 44100, 48000 }));
    EXPECT_EQ (thrown ([&] { SpecChecks::checkSpecsMatch (specs (44100, 512, 2), specs (44100, 256, 2)); }), (Error { 4, 512, 256 }));
    // A block size of 1 counts as frame processing.
    EXPECT_EQ (thrown ([&] { SpecChecks::checkNotFrameProcessing (specs (44100, 1, 2)); }), (Error { 5, 0, 0 }));
}

// The buffer holds block size times channels. Each step depends on the capacity left by the one
// before.
TEST (SpecChecks, ScratchBuffersOnlyGrowAndFrameProcessingGivesThemUp)
{
    auto specs = [] (int bs, int ch) { PrepareSpecs ps; ps.sampleRate = 44100; ps.blockSize = bs; ps.numChannels = ch; return ps; };
    ScratchBuffer b;

    SpecChecks::prepareScratchBuffer (b, specs (512, 2));
    EXPECT_EQ (b.capacity, 1024);
    SpecChecks::prepareScratchBuffer (b, specs (256, 2));
    // 256 * 2 would need only 512, but the existing 1024 are kept.
    EXPECT_EQ (b.capacity, 1024);
    SpecChecks::prepareScratchBuffer (b, specs (1, 2));
    // A block size of 1 means frame processing, which releases the buffer.
    EXPECT_EQ (b.capacity, 0);
    SpecChecks::prepareScratchBuffer (b, specs (256, 2));
    // After the release the capacity is exactly 256 * 2 and not the former 1024. It is an ASSERT
    // because the loop below reads 512 elements.
    ASSERT_EQ (b.capacity, 512);

    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (b.data[(size_t) i], 0.0f);
}

// The check throws only for a node outside a MIDI chain in a single-voice network; in a polyphonic
// one the same node passes.
TEST (NodeErrorHandler, OnlyNodesInsideAMidiChainPassTheMidiChainCheck)
{
    for (bool poly : { false, true })
    {
        NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "outside", 1.0),
                                                                            node ("container.midichain", "mc", { mathNode ("mul", "inside", 1.0) }) })),
                        poly);

        EXPECT_NO_THROW (NodeBase::isInsideMidiChain (rig.network->getNodeWithId ("inside")));
        EXPECT_NO_THROW (NodeBase::isInsideMidiChain (nullptr));

        bool threw = false;

        try
        {
            NodeBase::isInsideMidiChain (rig.network->getNodeWithId ("outside"));
        }
        catch (Error& e)
        {
            // Only an error of kind 1 counts; an `Error` with other values leaves `threw` false
            // and fails the single-voice pass.
            threw = e == Error { 1, 0, 0 };
        }

        EXPECT_EQ (threw, ! poly);
    }
}

// Custom and standard texts are stored side by side, so work on one node's entry must not alter
// the message of another.
TEST (NodeErrorHandler, EachEntryKeepsItsOwnMessage)
{
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { mathNode ("mul", "gain", 1.0), mathNode ("add", "other", 0.0) })));
    auto& h = rig.network->getExceptionHandler();
    auto* gain = rig.network->getNodeWithId ("gain");
    auto* other = rig.network->getNodeWithId ("other");

    h.addCustomError (gain, 8, "first text");
    h.addError (other, { 3, 2, 1 }, {});
    EXPECT_EQ (h.getErrorMessage (gain), "gain - first text");
    EXPECT_EQ (h.getErrorMessage (other), "other - **Channel amount mismatch**:  \n`1` (expected: `2`)");

    // Removing another kind, or another node's entry, leaves the text alone.
    h.removeError (nullptr, 99);
    h.removeError (other, 3);
    EXPECT_EQ (h.getErrorMessage (gain), "gain - first text");

    // An update of the entry takes the update's text, empty or not.
    h.addCustomError (gain, 8, "second text");
    EXPECT_EQ (h.getErrorMessage (gain), "gain - second text");
    // A standard error replaces the custom one completely; the earlier custom text must not show
    // through.
    h.addError (gain, { 4, 512, 256 }, {});
    EXPECT_EQ (h.getErrorMessage (gain), "gain - **Blocksize mismatch**:  \n`256` (expected: `512`)");
}

// The network holds two errors for a while, one from loading the map node and one from the root's
// id, and the first must keep its detailed text while the second comes and goes.
TEST (NodeErrorHandler, AWrongParameterListKeepsItsDetailThroughTheRootIdCheck)
{
    // The map node's stored list is in the wrong order.
    auto map = node ("math.map", "m");
    juce::ValueTree params (GraphIds::Parameters);

    for (auto id : { "InputEnd", "InputStart" })
    {
        juce::ValueTree p (GraphIds::Parameter);
        p.setProperty (GraphIds::ID, id, nullptr);
        params.addChild (p, -1, nullptr);
    }

    map.addChild (params, -1, nullptr);
    // The parameter list is checked while the network is built, so the error is there before the
    // first query.
    NetworkRig rig (networkTree ("net", node ("container.chain", "net", { map, mathNode ("mul", "after", 1.0) })));
    auto& h = rig.network->getExceptionHandler();
    auto* m = rig.network->getNodeWithId ("m");
    const auto detail = h.getErrorMessage (m);
    ASSERT_TRUE (detail.startsWith ("m - Error when loading m: Wrong parameter list")) << detail;

    // The root's id goes wrong and right again: its check adds and removes an entry of its own.
    auto root = rig.network->getRootNode()->getValueTree();
    // The tree is a handle to the live network's data, so this renames the actual root.
    root.setProperty (GraphIds::ID, "other", nullptr);
    // The id check doesn't answer within `setProperty`, so the test pumps until the second entry
    // appears. An immediate look at the count could come too early.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return h.getNumErrors() == 2; }));
    EXPECT_EQ (h.getErrorMessage (m), detail);
    root.setProperty (GraphIds::ID, "net", nullptr);
    ASSERT_TRUE (mivo::test::pumpUntil ([&] { return h.getNumErrors() == 1; }));
    // Removing the root's entry must leave the map node's message as it was, down to the detail.
    EXPECT_EQ (h.getErrorMessage (m), detail);
}
