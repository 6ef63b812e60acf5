/*
 * Tests a manager that saves and restores the state of a chosen list of modules. Registration
 * comes first: it puts an id on the list and captures the values of properties and child elements
 * that are to be excluded. Export then writes one child per registered module that is still in the
 * tree, and restore applies matching children, using the captured values in place of the excluded
 * ones. Both depend on resolving ids to modules, so the last tests check that lookup for duplicate
 * ids, batch registration and changes to the tree.
 */
#include <gtest/gtest.h>

#include "controller/automation/ModuleStateManager.h"
#include "controller/automation/AutomationTestHelpers.h"

#include <utility>
#include <vector>

using namespace mivo;
using namespace mivo::automation_test;

namespace
{
struct ModuleStateManagerTest : public ::testing::Test
{
    ModuleStateManagerTest()
    {
        a = mc.root.add("GainA");
        b = mc.root.add("GainB");
    }

    // Builds the object form of a registration, which can name exclusions. Passing a plain id
    // string registers the module without any.
    static juce::var description(const juce::String& id, juce::StringArray props, juce::StringArray children = {})
    {
        auto o = new juce::DynamicObject();
        o->setProperty("ID", id);
        juce::Array<juce::var> p, c;
        for (auto& s : props) p.add(s);
        for (auto& s : children) c.add(s);
        o->setProperty("RemovedProperties", p);
        o->setProperty("RemovedChildElements", c);
        // The var takes over the reference-counted object, so the raw pointer needs no delete.
        return juce::var(o);
    }

    Controller mc;
    GainModule* a = nullptr;
    GainModule* b = nullptr;
    // The manager is given the address of mc, so it is declared after it and destroyed before it.
    ModuleStateManager manager { &mc };
};
} // namespace

TEST_F(ModuleStateManagerTest, EmptyListWritesNothing)
{
    EXPECT_EQ(manager.getStateId(), juce::Identifier("Modules"));
    // An empty list gives an invalid tree, not an empty "Modules" node.
    EXPECT_FALSE(manager.exportAsValueTree().isValid());
}

TEST_F(ModuleStateManagerTest, ExportsRegisteredModulesWithoutEditorStatesAndRestoresThem)
{
    ASSERT_TRUE(manager.registerModule("GainA").wasOk());
    a->gain = 0.25f;

    auto v = manager.exportAsValueTree();
    ASSERT_EQ(v.getNumChildren(), 1);
    EXPECT_EQ(v.getChild(0)["ID"].toString(), "GainA");
    EXPECT_FLOAT_EQ((float) v.getChild(0)["Gain"], 0.25f);
    EXPECT_FALSE(v.getChild(0).getChildWithName("EditorStates").isValid());

    // The gain moves away from the exported 0.25, so finding 0.25 again can only come from the
    // restore.
    a->gain = 0.9f;
    manager.restoreFromValueTree(v);
    EXPECT_FLOAT_EQ(a->gain, 0.25f);
}

TEST_F(ModuleStateManagerTest, UnregisteredIdsAndWrongTypesAreIgnored)
{
    ASSERT_TRUE(manager.registerModule("GainA").wasOk());

    auto v = manager.exportAsValueTree();
    // The copy is a complete and plausible state for GainB. The only reason to ignore it is that
    // GainB was never registered.
    auto forB = v.getChild(0).createCopy();
    forB.setProperty("ID", "GainB", nullptr);
    forB.setProperty("Gain", 0.1f, nullptr);
    // A ValueTree is a handle to shared data, so setting a property on the returned child changes
    // v itself.
    v.getChild(0).setProperty("Gain", 0.5f, nullptr);
    v.appendChild(forB, nullptr);

    manager.restoreFromValueTree(v);
    EXPECT_FLOAT_EQ(a->gain, 0.5f);
    EXPECT_FLOAT_EQ(b->gain, 1.0f) << "a module the interface did not register must not be restored";

    // The id still matches a registered module, but the type does not, so the whole entry is
    // skipped and the gain stays at 0.5 instead of 0.75.
    v.getChild(0).setProperty("Type", "ScriptProcessor", nullptr);
    v.getChild(0).setProperty("Gain", 0.75f, nullptr);
    manager.restoreFromValueTree(v);
    EXPECT_FLOAT_EQ(a->gain, 0.5f);
}

TEST_F(ModuleStateManagerTest, RemovedPropertiesKeepTheirRegistrationValues)
{
    // The bypass state is set before registering, because that is the moment at which the excluded
    // value is captured.
    a->setBypassed(false);
    ASSERT_TRUE(manager.registerModule(description("GainA", { "Bypassed", "ID" })).wasOk());
    // A request to exclude the ID is ignored, as a restore needs it to match an entry to its
    // module.
    EXPECT_FALSE(manager.getModule(0)->removedProperties.contains("Processor:ID"));

    auto v = manager.exportAsValueTree();
    EXPECT_FALSE(v.getChild(0).hasProperty("Bypassed"));
    EXPECT_EQ(v.getChild(0)["ID"].toString(), "GainA");

    // The preset claims true for an excluded property. The restore has to use the captured false
    // instead.
    v.getChild(0).setProperty("Bypassed", true, nullptr);
    manager.restoreFromValueTree(v);
    EXPECT_FALSE(a->isBypassed());
}

TEST_F(ModuleStateManagerTest, SiblingsShareOneCapturedEntry)
{
    auto holder = mc.root.add("Holder");
    holder->addChild("First")->gain = 0.2f;
    holder->addChild("Second")->gain = 0.7f;
    // Captured values are keyed by the path of tree types, not by module id. First and Second
    // therefore share one key, the later 0.7 replaces 0.2, and two entries remain: the holder's
    // own gain and the one for its children.
    ModuleStateManager::StoredModuleData data(description("Holder", { "Gain" }), holder);

    ASSERT_EQ(data.removedProperties.size(), 2);
    EXPECT_TRUE(data.removedProperties.contains("Processor:Gain"));
    EXPECT_FLOAT_EQ((float) data.removedProperties["Processor:ChildProcessors:Processor:Gain"], 0.7f);

    auto state = holder->exportAsValueTree();
    // The shared entry is written to every node on that path, so First ends with 0.7 although it
    // was 0.2 at registration.
    data.restoreValueTree(state);
    auto children = state.getChildWithName("ChildProcessors");
    ASSERT_EQ(children.getNumChildren(), 2);
    EXPECT_FLOAT_EQ((float) children.getChild(0)["Gain"], 0.7f);
    EXPECT_FLOAT_EQ((float) children.getChild(1)["Gain"], 0.7f);
}

TEST_F(ModuleStateManagerTest, RemovedChildElementComesFromTheRegistrationCopy)
{
    ModuleStateManager::StoredModuleData data(description("GainA", {}, { "ChildProcessors", "Missing" }), a);
    // Each requested name keeps its place in the list. A child that did not exist at registration
    // is held as an invalid tree, which tells the restore to leave it alone.
    ASSERT_EQ(data.removedChildren.size(), 2);
    EXPECT_FALSE(data.removedChildren[1].isValid());

    auto state = a->exportAsValueTree();
    // Without createCopy this would be another handle to the same node, and the element appended
    // next would show up in the expected value too.
    const auto original = state.getChildWithName("ChildProcessors").createCopy();
    state.getChildWithName("ChildProcessors").appendChild(juce::ValueTree("Intruder"), nullptr);
    state.appendChild(juce::ValueTree("Missing"), nullptr);

    // The present child is replaced as a whole by the captured copy, so the appended element
    // disappears with it.
    data.restoreValueTree(state);
    EXPECT_TRUE(state.getChildWithName("ChildProcessors").isEquivalentTo(original));
    EXPECT_TRUE(state.getChildWithName("Missing").isValid()) << "a child absent at registration is left alone";
}

TEST_F(ModuleStateManagerTest, RegisteringAgainMovesToTheEndAndEmptyIdClears)
{
    ASSERT_TRUE(manager.registerModule("GainA").wasOk());
    ASSERT_TRUE(manager.registerModule("GainB").wasOk());
    // The list goes from GainA, GainB to GainB, GainA: registering a known id moves its entry and
    // does not duplicate it.
    ASSERT_TRUE(manager.registerModule("GainA").wasOk());
    ASSERT_EQ(manager.getNumModules(), 2);
    EXPECT_EQ(manager.getModule(1)->id, "GainA");

    // An id with no module in the tree fails and leaves the list as it was.
    EXPECT_TRUE(manager.registerModule("Nope").failed());
    EXPECT_EQ(manager.getNumModules(), 2);

    // An empty id is a valid request that clears the list, so it reports success.
    ASSERT_TRUE(manager.registerModule("").wasOk());
    EXPECT_EQ(manager.getNumModules(), 0);
}

TEST_F(ModuleStateManagerTest, CustomSlotsFollowRestoredModules)
{
    AutomationSlots slots;
    manager.setCustomAutomationAccess(&slots);
    ASSERT_TRUE(manager.registerModule("GainA").wasOk());

    manager.restoreFromValueTree(manager.exportAsValueTree());
    // Each restore asks the slots to update once, and only while they are enabled, so the count
    // stays at 1 after the second restore.
    EXPECT_EQ(slots.numUpdates, 1);

    slots.enabled = false;
    manager.restoreFromValueTree(manager.exportAsValueTree());
    EXPECT_EQ(slots.numUpdates, 1);
}

TEST_F(ModuleStateManagerTest, RestoringLeavesThePresetAsItWas)
{
    ASSERT_TRUE(manager.registerModule("GainB").wasOk());
    a->setBypassed(false);
    a->gain = 0.3f;
    ASSERT_TRUE(manager.registerModule(description("GainA", { "Bypassed" }, { "EditorStates" })).wasOk());

    auto preset = manager.exportAsValueTree();
    ASSERT_EQ(preset.getNumChildren(), 2);
    // Children follow the registration order, so child 0 is GainB and child 1 is GainA.
    preset.getChild(0).setProperty("Gain", 0.6f, nullptr);
    preset.getChild(1).setProperty("Gain", 0.4f, nullptr);
    preset.getChild(1).setProperty("Bypassed", true, nullptr);
    // A deep copy is needed here; a second handle would change along with the preset and the
    // comparison would prove nothing.
    const auto before = preset.createCopy();

    // GainA's excluded bypass value must be replaced on the way to the module, from true to the
    // captured false, without that change being written into the caller's tree.
    manager.restoreFromValueTree(preset);
    EXPECT_FLOAT_EQ(b->gain, 0.6f);
    EXPECT_FLOAT_EQ(a->gain, 0.4f);
    EXPECT_FALSE(a->isBypassed()) << "the excluded value comes from the registration";
    EXPECT_TRUE(preset.isEquivalentTo(before)) << "a restore only reads the preset";
}

TEST_F(ModuleStateManagerTest, FoundModulesAreTheFirstOfTheirIdInTreeOrderAndKeepTheRegistrationOrder)
{
    // GainA > Deep > Twin, then GainB > Twin and GainB > Leaf: the nested Twin under GainA comes first.
    auto* deep = a->addChild("Deep");
    auto* firstTwin = deep->addChild("Twin");
    auto* secondTwin = b->addChild("Twin");
    auto* leaf = b->addChild("Leaf");
    ASSERT_NE(firstTwin, secondTwin);

    for (const auto* id : { "Leaf", "Twin", "GainB", "Deep", "Gone" })
    {
        // Registration needs the module in the tree; "Gone" leaves it afterwards.
        if (juce::String(id) == "Gone")
            ASSERT_TRUE(manager.registerModule(juce::String(a->addChild(id)->getId())).wasOk());
        else
            ASSERT_TRUE(manager.registerModule(juce::String(id)).wasOk()) << id;
    }

    // "Gone" was added to GainA after Deep, so it is the last child. Its registration outlives it,
    // which is why four of the five ids are found.
    a->children.removeObject(a->children.getLast());

    const auto found = manager.findRegisteredModules();
    ASSERT_EQ(found.size(), 4);

    // This is the order of registration. In tree order Deep would come first and Leaf last.
    const Processor* expected[] = { leaf, firstTwin, b, deep };

    for (int i = 0; i < found.size(); ++i)
    {
        EXPECT_EQ(found[i].processor, expected[i]) << i;
        // The combined search has to agree with looking up each id on its own, including the
        // choice between the two Twins.
        EXPECT_EQ(found[i].processor, Processor::findProcessorWithId(&mc.root, found[i].data->id)) << i;
    }

    // The export holds the same modules in the same order.
    const auto v = manager.exportAsValueTree();
    ASSERT_EQ(v.getNumChildren(), 4);
    EXPECT_EQ(v.getChild(0)["ID"].toString(), "Leaf");
    EXPECT_EQ(v.getChild(3)["ID"].toString(), "Deep");
}

// The batch registers what registerModule would, id after id, for the ids not registered yet.
TEST_F(ModuleStateManagerTest, RegisteringUnregisteredModulesAtOnceMatchesRegisteringThemOneByOne)
{
    // GainA > Deep > Twin and GainB > Twin: the first Twin in the tree's order is under GainA.
    auto* deep = a->addChild("Deep");
    deep->addChild("Twin");
    b->addChild("Twin");

    struct Case
    {
        juce::StringArray registeredBefore, ids;
    };

    // The cases cover repeated, unknown, already registered and empty ids. In the fifth, GainA is
    // added to GainB, the empty id clears both, and then Deep and GainB are added, because GainB
    // is no longer registered by that point.
    const Case cases[] = {
        { {}, { "GainB", "GainA" } },
        { {}, { "Twin", "Deep", "Twin" } },
        { {}, { "Nope", "GainA", "Nope" } },
        { { "GainA", "Deep" }, { "GainB", "GainA", "Twin" } },
        { { "GainB" }, { "GainA", "", "Deep", "GainB" } },
        { { "GainA" }, { "", "" } },
        { {}, {} },
    };

    // The module pointer is compared along with the id, so picking the other Twin would be noticed
    // although the ids agree.
    auto entries = [](const ModuleStateManager& m) {
        std::vector<std::pair<juce::String, const Processor*>> e;

        for (int i = 0; i < m.getNumModules(); ++i)
            e.emplace_back(m.getModule(i)->id, m.getModule(i)->processor.get());

        return e;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE((c.registeredBefore.joinIntoString(",") + " + " + c.ids.joinIntoString(",")).toStdString());
        ModuleStateManager oneByOne { &mc }, atOnce { &mc };

        for (auto* m : { &oneByOne, &atOnce })
            for (const auto& id : c.registeredBefore)
                ASSERT_TRUE(m->registerModule(id).wasOk());

        // Known ids are skipped, since registering them again would move them to the end. Failures
        // such as "Nope" are ignored because they leave the list unchanged.
        for (const auto& id : c.ids)
            if (oneByOne.getModuleWithId(id) == nullptr)
                oneByOne.registerModule(id);

        atOnce.registerUnregisteredModules(c.ids);

        EXPECT_EQ(entries(atOnce), entries(oneByOne));
        EXPECT_TRUE(atOnce.exportAsValueTree().isEquivalentTo(oneByOne.exportAsValueTree()));
    }
}

// What the manager found last serves again only while neither the tree nor its list changed.
TEST_F(ModuleStateManagerTest, FoundModulesFollowEveryChangeOfTheTreeAndTheList)
{
    // Each call searches again and checks every result against a direct lookup, so a stale pointer
    // fails here even when the joined ids look right.
    auto ids = [this] {
        juce::StringArray result;

        for (const auto& f : manager.findRegisteredModules())
        {
            EXPECT_EQ(f.processor, Processor::findProcessorWithId(&mc.root, f.data->id)) << f.data->id;
            result.add(f.data->id);
        }

        return result.joinIntoString(",");
    };

    // Twin is not in the tree, so the batch leaves it out without disturbing the other two.
    manager.registerUnregisteredModules({ "GainA", "GainB", "Twin" });
    ASSERT_EQ(ids(), "GainA,GainB");
    EXPECT_EQ(manager.findRegisteredModules()[1].processor, b);

    // An earlier module of the same id in the tree's order is the one found now.
    auto* nested = a->addChild("GainB");
    ASSERT_EQ(ids(), "GainA,GainB");
    EXPECT_EQ(manager.findRegisteredModules()[1].processor, nested);

    // Only a name changes here and no module is added or removed, yet the remembered result must
    // be dropped so that GainB leads to b again.
    nested->setId("Nested");
    ASSERT_EQ(ids(), "GainA,GainB");
    EXPECT_EQ(manager.findRegisteredModules()[1].processor, b);

    // GainB stays registered without a module, so it is missing from the result while its list
    // entry remains.
    mc.root.children.removeObject(b);
    EXPECT_EQ(ids(), "GainA");

    ASSERT_TRUE(manager.registerModule("Nested").wasOk());
    EXPECT_EQ(ids(), "GainA,Nested");

    manager.clear();
    EXPECT_EQ(ids(), "");
}
