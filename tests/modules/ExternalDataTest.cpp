/*
 * Checks how modules hold, create, link and list external data objects such as tables, slider
 * packs and display buffers. Small modules cover the holder kinds: a set fixed at construction, a
 * set of a single type, and one that grows on request. Every test builds its controller before the
 * modules that point to it, so the controller is destroyed after them. Results are read back
 * through the getters and counts, and for links also through the recorded change callbacks.
 */
#include <gtest/gtest.h>

#include "modules/ModuleTestHelpers.h"
#include "modules/core/ProcessorWithExternalData.h"

using namespace mivo;
using namespace mivo::test;
using DataType = snex::ExternalDataHolder::DataType;

namespace
{
/** A module with one table and one slider pack (the LFO's layout). */
struct StaticHolderModule : public Processor, public ProcessorWithStaticExternalData
{
    StaticHolderModule(MainController* mc, const juce::String& id)
        : Processor(mc, id), ProcessorWithStaticExternalData(mc, 1, 1) {}

    // Keeps one entry per notification, so a test can tell a link that was carried out from one
    // that was refused.
    void linkedDataChanged(DataType t, int index) override { changes.add({ (int) t, index }); }
    juce::Array<std::pair<int, int>> changes;
};

struct TableModule : public Processor, public LookupTableProcessor
{
    TableModule(MainController* mc, const juce::String& id, int numTables)
        : Processor(mc, id), LookupTableProcessor(mc, numTables) {}
};

struct DynamicModule : public Processor, public ProcessorWithDynamicExternalData
{
    DynamicModule(MainController* mc, const juce::String& id) : Processor(mc, id), ProcessorWithDynamicExternalData(mc) {}
};
} // namespace

TEST(ExternalData, StaticHolderCreatesItsSetAtConstruction)
{
    ModuleTestController mc;
    StaticHolderModule m(&mc, "LFO1");

    struct Case
    {
        DataType t;
        int count;
    };

    for (auto c : { Case { DataType::Table, 1 }, Case { DataType::SliderPack, 1 }, Case { DataType::AudioFile, 0 },
                    Case { DataType::DisplayBuffer, 1 }, Case { DataType::FilterCoefficients, 0 } })
        EXPECT_EQ(m.getNumDataObjects(c.t), c.count) << (int) c.t;

    EXPECT_NE(m.getTable(0), nullptr);
    // A static holder never grows: index 1 is past its single table and gives null, where the
    // dynamic holder below would add one.
    EXPECT_EQ(m.getTable(1), nullptr);
    EXPECT_EQ(m.getTable(-1), nullptr);
    EXPECT_EQ(m.getAudioFile(0), nullptr);
    EXPECT_EQ(m.getFilterData(0), nullptr);
    EXPECT_EQ(m.getComplexDataObject(DataType::SliderPack, 0), m.getSliderPack(0));
}

TEST(ExternalData, SingleTypeHolderAnswersOnlyForItsType)
{
    ModuleTestController mc;
    struct PackModule : public Processor, public SliderPackProcessor
    {
        PackModule(MainController* c) : Processor(c, "Packs"), SliderPackProcessor(c, 2) {}
    } m(&mc);

    EXPECT_EQ(m.getTable(0), nullptr);
    EXPECT_EQ(m.getNumDataObjects(DataType::Table), 0);
    EXPECT_EQ(m.getNumDataObjects(DataType::SliderPack), 2);
    // The unchecked getter is compared only inside the range of two; index 2 is asked of the
    // checked getter, which answers null.
    EXPECT_EQ(m.getSliderPack(1), m.getSliderPackUnchecked(1));
    EXPECT_EQ(m.getSliderPack(2), nullptr);
}

TEST(ExternalData, DynamicHolderCreatesOnRequestAndStoresItsCounts)
{
    ModuleTestController mc;
    DynamicModule m(&mc, "Script");

    auto first = m.getTable(0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(m.getTable(0), first);
    EXPECT_EQ(m.getTable(2), nullptr); // created at the end (index 1), but not at 2
    // A request at or past the end adds a single object. From empty, index 0 gives one table;
    // index 2 adds index 1, is still out of range and returns null, so the count is 2.
    EXPECT_EQ(m.getNumDataObjects(DataType::Table), 2);
    EXPECT_EQ(m.getTable(-1), nullptr);
    EXPECT_EQ(m.getNumDataObjects(DataType::Table), 2);
    m.getDisplayBuffer(0);

    juce::ValueTree v("Processor");
    m.saveDataCounts(v);
    EXPECT_EQ((int) v["NumTables"], 2);
    EXPECT_EQ((int) v["NumDisplayBuffers"], 1);
    // A type nobody asked for has no objects and leaves no property in the tree.
    EXPECT_FALSE(v.hasProperty("NumSliderPacks"));

    DynamicModule restored(&mc, "Script2");
    v.setProperty("NumSliderPacks", 3, nullptr);
    v.setProperty("NumFilters", 100000, nullptr); // a stored count is capped
    restored.restoreDataCounts(v);
    EXPECT_EQ(restored.getNumDataObjects(DataType::Table), 2);
    EXPECT_EQ(restored.getNumDataObjects(DataType::SliderPack), 3);
    EXPECT_EQ(restored.getNumDataObjects(DataType::FilterCoefficients), ProcessorWithDynamicExternalData::maxObjectsPerType);
}

TEST(ExternalData, LinkingSharesTheObjectAndRecordsTheLinkOnce)
{
    ModuleTestController mc;
    StaticHolderModule a(&mc, "A"), b(&mc, "B");
    // Taken before the link, because afterwards b.getTable(0) returns a's table. A weak reference
    // doesn't keep the old table alive, so it can show the release.
    juce::WeakReference<ComplexDataUIBase> bOld(b.getTable(0));

    b.linkTo(DataType::Table, a, 0, 0);
    EXPECT_EQ(b.getTable(0), a.getTable(0));
    EXPECT_EQ(bOld.get(), nullptr); // the replaced object was released
    ASSERT_EQ(b.getLinks().size(), 1);
    ASSERT_EQ(a.getLinks().size(), 1);
    EXPECT_EQ(a.getLinks()[0].linkId, b.getLinks()[0].linkId);
    EXPECT_EQ(b.changes.size(), 1);

    const int firstId = b.getLinks()[0].linkId;
    // Linking the same pair again keeps the entry and its id but still notifies: one change
    // becomes two here, and the refused link below adds none.
    b.linkTo(DataType::Table, a, 0, 0);
    EXPECT_EQ(b.getLinks().size(), 1);
    EXPECT_EQ(b.getLinks()[0].linkId, firstId);

    // Outside the destination list nothing happens.
    b.linkTo(DataType::Table, a, 0, 3);
    EXPECT_EQ(b.changes.size(), 2);

    // A dynamic holder links only into slots it has.
    DynamicModule d(&mc, "D");
    // Linking doesn't create a slot: d has no slider pack yet, so the first call is ignored.
    // Requesting index 0 makes the slot, and the same link then works.
    d.linkTo(DataType::SliderPack, a, 0, 0);
    EXPECT_EQ(d.getNumDataObjects(DataType::SliderPack), 0);
    d.getSliderPack(0);
    d.linkTo(DataType::SliderPack, a, 0, 0);
    EXPECT_EQ(d.getSliderPack(0), a.getSliderPack(0));
}

TEST(ExternalData, TablesShowTheValueTextOfTheOnlyOtherUser)
{
    ModuleTestController mc;
    TableModule owner(&mc, "Owner", 2);
    TestGain user1(&mc, "User1");

    EXPECT_EQ(owner.getTable(0)->getValueText(0.5f), "50%");

    // The converter reaches both tables of the holder: 0.5 * 10 with one decimal gives "5.0 dB",
    // read from table 1.
    owner.addYValueConverter([](float v) { return juce::String(v * 10.0f, 1) + " dB"; }, &user1);
    EXPECT_EQ(owner.getTable(1)->getValueText(0.5f), "5.0 dB");

    {
        TestGain user2(&mc, "User2");
        owner.addYValueConverter([](float) { return juce::String("two"); }, &user2);
        EXPECT_EQ(owner.getTable(0)->getValueText(0.5f), "50%"); // two users: the default
    }

    // user2 is gone with its block. Dropping its converter leaves user1 as the only other user, so
    // that text is shown again.
    owner.removeDeadConverters();
    EXPECT_EQ(owner.getTable(0)->getValueText(0.5f), "5.0 dB");

    // The holder's own module replaces the default.
    owner.addYValueConverter([](float) { return juce::String("own"); }, &owner);
    // The owner doesn't count as another user, so user1 still decides: 0.1 * 10 gives "1.0 dB".
    // Only with user3 added does the default show, which is now "own".
    EXPECT_EQ(owner.getTable(0)->getValueText(0.1f), "1.0 dB");
    TestGain user3(&mc, "User3");
    owner.addYValueConverter([](float) { return juce::String("three"); }, &user3);
    EXPECT_EQ(owner.getTable(0)->getValueText(0.1f), "own");
}

TEST(ExternalData, ModulesWithDataAreListedByType)
{
    TestModuleRegistrations registrations;
    ModuleTestController mc;
    mc.root.chains.fxChain.getHandler()->add(new TestGain(&mc, "NoData"), nullptr);

    StaticHolderModule holder(&mc, "Holder");
    // The search includes the module it starts from, which is how the holder finds itself. It was
    // never added to the root, so the search from there meets only modules without data.
    EXPECT_EQ(ProcessorHelpers::getIdsOfProcessorsWithData(&holder, 0), juce::StringArray({ "Holder" }));
    EXPECT_TRUE(ProcessorHelpers::getIdsOfProcessorsWithData(&holder, 2).isEmpty());
    EXPECT_TRUE(ProcessorHelpers::getIdsOfProcessorsWithData(&mc.root, 0).isEmpty());
    EXPECT_TRUE(ProcessorHelpers::getIdsOfProcessorsWithData(&holder, 9).isEmpty());
}
