// The sampler's crossfade tables, made when first asked for: what a state, the voices and a
// script see against a sampler whose tables all exist.

#include "SamplerTestRig.h"

#include "toolkit/complex_data/Table.h"

#include <cmath>
#include <limits>

using namespace mivo;
using namespace mivo::test;
using S = ModulatorSampler;

namespace
{
juce::MemoryBlock stateBytes (const Processor& p)
{
    juce::MemoryOutputStream out;
    p.exportAsValueTree().writeToStream (out);
    return out.getMemoryBlock();
}

int numMadeTables (const ModulatorSampler& s)
{
    int n = 0;

    for (int i = 0; i < S::numCrossfadeTables; ++i)
        n += s.isObjectMade (i) ? 1 : 0;

    return n;
}

/** Two samplers of one id in one controller: one whose tables wait, one whose tables all exist. */
struct TwoSamplers
{
    TwoSamplers() : waiting (&mc, "Sampler", 8), made (&mc, "Sampler", 8) { made.makeAllObjects(); }

    SamplerTestController mc;
    ModulatorSampler waiting;
    ModulatorSampler made;
};
} // namespace

TEST (SamplerCrossfadeTables, WaitUntilAskedForAndAreStoredAsMadeOnesAre)
{
    TwoSamplers t;
    EXPECT_EQ (numMadeTables (t.waiting), 0);
    EXPECT_EQ (numMadeTables (t.made), S::numCrossfadeTables);
    EXPECT_EQ (t.waiting.getNumDataObjects (snex::ExternalDataHolder::DataType::Table), S::numCrossfadeTables);
    EXPECT_EQ (stateBytes (t.waiting), stateBytes (t.made));

    // Asking for one through the data holder makes that one only, with the sampler's value text.
    auto* table = t.waiting.getTable (2);
    ASSERT_NE (table, nullptr);
    EXPECT_EQ (numMadeTables (t.waiting), 1);
    EXPECT_EQ (table->getValueText (0.5f), t.made.getTable (2)->getValueText (0.5f));
    EXPECT_EQ (table->getValueText (0.5f), "-6.0 dB");
    EXPECT_EQ (t.waiting.getTable (2), table);
    EXPECT_EQ (stateBytes (t.waiting), stateBytes (t.made));
}

TEST (SamplerCrossfadeTables, ARestoredStateMakesTheTablesItChangesOnly)
{
    TwoSamplers t;
    t.made.getTable (3)->addTablePoint (0.5f, 0.2f);
    t.made.getTable (6)->addTablePoint (0.25f, 0.9f, 0.3f);
    const auto state = t.made.exportAsValueTree();

    auto* restored = new ModulatorSampler (&t.mc, "Sampler", 8);
    t.mc.root.getHandler()->add (restored, nullptr);
    restored->restoreFromValueTree (state);

    for (int i = 0; i < S::numCrossfadeTables; ++i)
        EXPECT_EQ (restored->isObjectMade (i), i == 3 || i == 6) << "table " << i;

    EXPECT_EQ (restored->exportAsValueTree().toXmlString(), state.toXmlString());

    for (const float x : { 0.1f, 0.5f, 0.8f })
        EXPECT_EQ (restored->getCrossfadeTableValue (3, x), t.made.getCrossfadeTableValue (3, x)) << x;

    // A state with the plain ramp again resets a made table and leaves the others waiting.
    restored->restoreFromValueTree (t.waiting.exportAsValueTree());
    EXPECT_EQ (numMadeTables (*restored), 2);
    EXPECT_EQ (restored->getTable (3)->exportAsText(), "");
    EXPECT_EQ (restored->exportAsValueTree().toXmlString(), t.waiting.exportAsValueTree().toXmlString());
}

TEST (SamplerCrossfadeTables, TheVoicesReadTheRampBeforeTheTablesExistAndFindThemAllOncePrepared)
{
    TwoSamplers t;
    const float inputs[] = { -1.0f, 0.0f, 0.001f, 0.1f, 0.5f, 0.73f, 0.999f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN() };

    const auto expectSameValues = [&] (const char* when)
    {
        for (int g : { -1, 0, 5, 7, 8 })
            for (const float x : inputs)
                EXPECT_EQ (t.waiting.getCrossfadeTableValue (g, x), t.made.getCrossfadeTableValue (g, x)) << when << ": group " << g << ", " << x;
    };

    expectSameValues ("waiting");
    EXPECT_EQ (numMadeTables (t.waiting), 0) << "reading makes nothing";

    t.waiting.prepareToPlay (44100.0, 512);
    EXPECT_EQ (numMadeTables (t.waiting), S::numCrossfadeTables);
    expectSameValues ("prepared");

    // A made table changes what the voices read.
    t.waiting.getTable (1)->addTablePoint (0.5f, 0.0f);
    EXPECT_LT (t.waiting.getCrossfadeTableValue (1, 0.5f), 0.01f);
    EXPECT_NEAR (t.made.getCrossfadeTableValue (1, 0.5f), 0.5f, 0.01f);
}
