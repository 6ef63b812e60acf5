/*
 * Builds whole FrontendProcessor instances and checks that what comes from stored trees, from the
 * host and from other threads reaches the controller's services and the module tree. Tests that
 * need a stored product use ProductData: it sets up a live instance, saves its trees, and create()
 * builds fresh instances from them, in which findMpe looks up the rebuilt modulator. The others
 * start from a bare processor or from a small tree written by hand. Pointers belong to one
 * instance, so a rebuilt module is looked up again by its id and never compared with the one it
 * was saved from.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/KillStateHandler.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "controller/samples/SampleManager.h"
#include "frontend/FrontendProcessor.h"
#include "modules/core/ModuleTreeHooks.h"
#include "modules/effects/GainEffect.h"
#include "modules/modulators/MPEModulator.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "toolkit/lookandfeel/DeviceTypes.h"
#include "toolkit/valuetree/BinaryValueTreeCheck.h"

#include <atomic>
#include <functional>

using namespace mivo;

namespace
{
// ProductData learns this controller number and the automation test looks it up and sends it, so
// both sides must use the same constant.
constexpr int gestureController = 21;

// Null both when no processor has the id and when the one found is of another type, because
// dynamic_cast passes null through. The tests rely on this to check absence as well as presence.
MPEModulator* findMpe(FrontendProcessor& p, const juce::String& id)
{
    return dynamic_cast<MPEModulator*>(Processor::findProcessorWithId(p.getMainSynthChain(), id));
}

/** What a product made with the engine stores: a module tree with an MPE modulator, MIDI
    automation and macros, and a default preset that switches MPE on for that modulator. The
    trees come from a live instance, as the product's own data does. */
struct ProductData
{
    // The modulator has to be in the gain chain first, since the automation, the macro and the MPE
    // data are all made to point at it. Everything is exported before the local source processor
    // ends with this constructor; only the trees live on.
    ProductData()
    {
        FrontendProcessor source;
        auto* chain = source.getMainSynthChain();
        // Handed to the chain's handler on the next line; nothing here deletes it.
        auto* mpe = new MPEModulator(&source, "GainMPE", FrontendProcessor::rootChainVoices, Modulation::GainMode);
        chain->getGainChain()->getHandler()->add(mpe, nullptr);

        // CC 21 drives the smoothing over 0..2000 ms.
        auto& automation = source.getMidiControllerAutomationHandler();
        // Learning takes two steps: the first names the target and its range, the second binds the
        // controller number, so no MIDI has to be sent here.
        automation.startLearning(mpe, MPEModulator::SmoothingTime, { 0.0, 2000.0 }, -1);
        automation.completeLearning(gestureController);

        // Macro 1 drives the smoothing over 0..1000 ms.
        auto* macro = chain->getMacroControlData(0);
        macro->setMacroName("Smoothness");
        macro->addParameter(mpe, MPEModulator::SmoothingTime, "SmoothingTime", { 0.0, 1000.0 }, true, false,
                            juce::dontSendNotification);
        // Set after the parameter is connected. On the macro's 0..127 scale 64 gives 64 / 127 of
        // 0..1000 ms, about 503.9 ms, which the rebuilt modulator is later expected to show.
        macro->setValue(64.0f);

        // The automation and the macros are added to the root of the module tree itself, so an
        // instance built without any default preset can still restore them.
        moduleTree = chain->exportAsValueTree();
        moduleTree.appendChild(automation.exportAsValueTree(), nullptr);
        chain->saveMacrosToValueTree(moduleTree);

        // The MPE state of the default preset: on, with the modulator assigned.
        auto& mpeData = automation.getMPEData();
        // MPE is switched on only after the module tree was exported, so that tree was written
        // with MPE not yet enabled here and the preset is what carries the enabled state and the
        // assignment.
        mpeData.setEnabled(true);
        mpeData.assignModulator(mpe, juce::dontSendNotification);

        juce::ValueTree preset("Preset");
        preset.setProperty("Version", "1.0.0", nullptr);
        preset.appendChild(juce::ValueTree("Content"), nullptr);
        preset.appendChild(mpeData.exportAsValueTree(), nullptr);

        juce::ValueTree defaults("DefaultPreset");
        defaults.appendChild(preset, nullptr);
        // The nesting is ExternalFiles, DefaultPreset, Preset; the default preset test reaches the
        // innermost node as child 0 of child 0.
        externalFiles = juce::ValueTree("ExternalFiles");
        externalFiles.appendChild(defaults, nullptr);
    }

    // Each call builds an independent instance from the same trees. Pass false to see what the
    // module tree alone restores, or to keep the preloads deferred, since applying a default
    // preset changes both.
    std::unique_ptr<FrontendProcessor> create(bool withDefaultPreset = true) const
    {
        // A default preset is the user's starting state: its own (here: no) MIDI automation
        // replaces the module tree's.
        const juce::ValueTree noFiles("ExternalFiles");
        // The files go in by address and noFiles ends with this function, so the pointer is good
        // only while the constructor runs.
        return std::make_unique<FrontendProcessor>(moduleTree, nullptr, nullptr, nullptr, nullptr,
                                                   withDefaultPreset ? &externalFiles : &noFiles);
    }

    // Copies of a juce::ValueTree are handles to the same data. A test that wants to add or change
    // modules must therefore work on createCopy(), or the change would show up in this product
    // too.
    juce::ValueTree moduleTree, externalFiles;
};

// Counts the finished loads only; a change of the preset list is deliberately not counted.
struct PresetLoadCounter : public UserPresetHandler::Listener
{
    void presetChanged(const juce::File&) override { ++numLoads; }
    void presetListUpdated() override {}
    int numLoads = 0;
};
} // namespace

TEST(FrontendWiring, TheHostSeesThePluginParameterProcessor)
{
    FrontendProcessor p;
    auto* face = dynamic_cast<PluginParameterAudioProcessor*>(&p);
    ASSERT_NE(face, nullptr);

    // The product has neither custom automation for hosts nor interface controls yet: its list
    // is empty, and it is built once, at construction.
    EXPECT_EQ(p.getParameters().size(), 0);
    p.getUserPresetHandler().setUseCustomDataModel(false);
    // A slot is added after construction and the parameters are asked for again by hand; the count
    // must still be 0, because a host may have read the list already.
    p.getCustomAutomationSlots().setCustomAutomationFromJSON(&p, juce::JSON::parse(R"([{"ID":"Late","connections":[]}])"));
    p.addScriptedParameters();
    EXPECT_EQ(p.getParameters().size(), 0) << "slots that appear later do not reach the host";

    EXPECT_EQ(p.getName(), "Orvandel Lumivex");
    EXPECT_EQ(p.getInputChannelName(0), "Left");
    EXPECT_EQ(p.getOutputChannelName(1), "Right");
    EXPECT_EQ(p.getOutputChannelName(7), "Left");
    EXPECT_TRUE(p.isOutputChannelStereoPair(3));

}

TEST(FrontendWiring, OfflineRenderingReachesTheSampleManager)
{
    FrontendProcessor p;
    auto& sm = p.getSampleManager();

    // Going back to true after false shows that the mode can be switched on again and is not just
    // right for the first change.
    for (const bool offline : { true, false, true })
    {
        p.setNonRealtime(offline);
        EXPECT_EQ(sm.isNonRealtime(), offline);
        EXPECT_EQ(p.isNonRealtime(), offline);
    }
}

TEST(FrontendWiring, TheModuleTreeBringsItsMidiAutomationAndMacros)
{
    const ProductData data;
    auto p = data.create(false);
    auto* mpe = findMpe(*p, "GainMPE");
    ASSERT_NE(mpe, nullptr);

    auto* macro = p->getMainSynthChain()->getMacroControlData(0);
    EXPECT_EQ(macro->getMacroName(), "Smoothness");
    EXPECT_FLOAT_EQ(macro->getValue(), 64.0f);
    // A fatal check, because the next line reads parameter 0 and needs it to exist.
    ASSERT_EQ(macro->getNumParameters(), 1);
    EXPECT_EQ(macro->getParameter(0)->getProcessor(), mpe);

    // The restored value was applied to the restored connection.
    EXPECT_NEAR(mpe->getAttribute(MPEModulator::SmoothingTime), 1000.0 * 64.0 / 127.0, 0.01);

    // Read back through an export, so the check covers the same format that ProductData stored.
    const auto automation = p->getMidiControllerAutomationHandler().exportAsValueTree();
    ASSERT_EQ(automation.getNumChildren(), 1);
    EXPECT_EQ((int) automation.getChild(0)["Controller"], gestureController);
    EXPECT_EQ(automation.getChild(0)["Processor"].toString(), "GainMPE");

    // And the assignment works: the controller moves the smoothing.
    juce::MidiBuffer midi;
    // The buffer goes straight to the automation handler, so no audio block has to be rendered.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, gestureController, 127), 0);
    p->getMidiControllerAutomationHandler().processMidiBuffer(midi);
    // Controller value 127 is the top of the learned 0..2000 ms range. The result also tells the
    // automation's range from the macro's, which ends at 1000 ms.
    EXPECT_NEAR(mpe->getAttribute(MPEModulator::SmoothingTime), 2000.0, 0.01);
}

TEST(FrontendWiring, AModuleOfAnUnknownTypeIsLeftOutWithWhatItHoldsAndTheStoredTreeStays)
{
    const ProductData data;

    // A module of a type no class registers, holding a module of a type that exists.
    auto ghost = [](const juce::String& id) {
        // The inner module's type does exist, so its absence later can only come from its parent
        // being left out. Its own id, such as "Ghost Inner", lets the test look for it separately.
        juce::ValueTree inner("Processor", { { "Type", "MPEModulator" }, { "ID", id + " Inner" }, { "Bypassed", "0" } });
        inner.appendChild(juce::ValueTree("ChildProcessors"), nullptr);
        juce::ValueTree module("Processor", { { "Type", "NoSuchModule" }, { "ID", id }, { "Bypassed", "0" } });
        module.appendChild(juce::ValueTree("ChildProcessors"), nullptr);
        // getChildWithName returns a handle to the node just added, so appending to this temporary
        // changes the module itself.
        module.getChildWithName("ChildProcessors").appendChild(inner, nullptr);
        return module;
    };

    // Takes the root by value, yet the returned handle still refers to the caller's tree, so
    // appending to the result changes that tree.
    auto gainChain = [](juce::ValueTree root) {
        return root.getChildWithName("ChildProcessors").getChildWithProperty("ID", "GainModulation").getChildWithName("ChildProcessors");
    };

    struct Case
    {
        juce::StringArray ghosts; // added to the root's gain chain, in this order
    };

    // No ghost at all is the control case; two ghosts show that leaving one out does not end the
    // walk over its siblings, and that the report keeps their order.
    const Case cases[] = { { {} }, { { "Ghost" } }, { { "GhostA", "GhostB" } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ghosts.joinIntoString(","));
        auto tree = data.moduleTree.createCopy();

        for (const auto& id : c.ghosts)
            gainChain(tree).appendChild(ghost(id), nullptr);

        // Has to be a deep copy: a plain copy would share its data with tree, and the comparisons
        // below would hold whatever the build did.
        const auto stored = tree.createCopy();
        const juce::ValueTree noFiles("ExternalFiles");
        auto p = std::make_unique<FrontendProcessor>(tree, nullptr, nullptr, nullptr, nullptr, &noFiles);

        juce::StringArray expected;

        // Only the outer module is reported, as id and type, for example "Ghost (NoSuchModule)".
        // The module inside it gets no entry of its own.
        for (const auto& id : c.ghosts)
            expected.add(id + " (NoSuchModule)");

        EXPECT_EQ(p->getSkippedModules(), expected);
        EXPECT_NE(findMpe(*p, "GainMPE"), nullptr) << "its sibling is built";
        EXPECT_EQ(p->getMainSynthChain()->getGainChain()->getHandler()->getNumProcessors(), 1);

        for (const auto& id : c.ghosts)
        {
            EXPECT_EQ(Processor::findProcessorWithId(p->getMainSynthChain(), id), nullptr);
            EXPECT_EQ(Processor::findProcessorWithId(p->getMainSynthChain(), id + " Inner"), nullptr);
        }

        EXPECT_TRUE(tree.isEquivalentTo(stored)) << "the tree it was built from is not changed";
        // Compared once more after the instance is gone, so that its destruction is shown not to
        // write into the tree either.
        p.reset();
        EXPECT_TRUE(tree.isEquivalentTo(stored));
    }
}

// As the plug-in reads its tree from bytes, equal texts share one string: modules whose type is
// one such unknown text are each left out, as are those of the same text held apart.
TEST(FrontendWiring, ModulesWhoseUnknownTypeSharesOneTextAreEachLeftOut)
{
    const ProductData data;
    auto tree = data.moduleTree.createCopy();
    auto gainChain = tree.getChildWithName("ChildProcessors").getChildWithProperty("ID", "GainModulation").getChildWithName("ChildProcessors");
    // Copies of a juce::String share one reference-counted text, so the three modules made from
    // this variable hold the very same string.
    const juce::String unknown("NoSuchModule");

    for (const auto* id : { "GhostA", "GhostB", "GhostC" })
    {
        juce::ValueTree module("Processor", { { "Type", unknown }, { "ID", id }, { "Bypassed", "0" } });
        module.appendChild(juce::ValueTree("ChildProcessors"), nullptr);
        gainChain.appendChild(module, nullptr);
    }

    const auto bytes = ValueTreeConverters::writeBinaryValueTree(tree);
    const auto read = ValueTreeConverters::readSafeBinaryValueTree(bytes.getData(), bytes.getSize());
    // Fatal, because the second pass of the loop means nothing if the round trip through bytes
    // lost a module or a property.
    ASSERT_TRUE(read.isEquivalentTo(tree));

    for (const auto& source : { tree, read })
    {
        const juce::ValueTree noFiles("ExternalFiles");
        auto p = std::make_unique<FrontendProcessor>(source, nullptr, nullptr, nullptr, nullptr, &noFiles);

        EXPECT_EQ(p->getSkippedModules(), juce::StringArray({ "GhostA (NoSuchModule)", "GhostB (NoSuchModule)", "GhostC (NoSuchModule)" }));
        EXPECT_NE(findMpe(*p, "GainMPE"), nullptr) << "the known sibling is built";
        EXPECT_EQ(p->getMainSynthChain()->getGainChain()->getHandler()->getNumProcessors(), 1);
    }
}

// Instances are built from one shared tree again and again: a module of an unknown type that
// enters that same tree after an instance was built from it is still left out by the next.
TEST(FrontendWiring, AModuleTypeThatBecomesUnknownInTheSameTreeIsLeftOutByTheNextInstance)
{
    const ProductData data;

    // A change receives the gain chain's child list and edits it in place; skipped is what the
    // next instance must report, in tree order.
    struct Case
    {
        const char* name;
        std::function<void(juce::ValueTree gainChain)> change;
        juce::StringArray skipped;
    };

    const auto ghost = [](const char* id) {
        juce::ValueTree module("Processor", { { "Type", "NoSuchModule" }, { "ID", id }, { "Bypassed", "0" } });
        module.appendChild(juce::ValueTree("ChildProcessors"), nullptr);
        return module;
    };

    // The last case turns the known modulator itself into an unknown type, so there GainMPE must
    // be missing, while in the first two it must still be built.
    const Case cases[] = {
        { "nothing changes", [](juce::ValueTree) {}, {} },
        { "a module is added", [&](juce::ValueTree chain) { chain.appendChild(ghost("Ghost"), nullptr); }, { "Ghost (NoSuchModule)" } },
        { "a module's type changes",
          [](juce::ValueTree chain) { chain.getChildWithProperty("ID", "GainMPE").setProperty("Type", "NoSuchModule", nullptr); },
          { "GainMPE (NoSuchModule)" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto tree = data.moduleTree.createCopy();
        const juce::ValueTree noFiles("ExternalFiles");

        {
            // The first instance lives only in this block, so it is destroyed before the tree is
            // changed and cannot react to the edit.
            auto first = std::make_unique<FrontendProcessor>(tree, nullptr, nullptr, nullptr, nullptr, &noFiles);
            EXPECT_TRUE(first->getSkippedModules().isEmpty());
            EXPECT_NE(findMpe(*first, "GainMPE"), nullptr);
        }

        // Changed through a child alone, the only other reference to the root being the one kept
        // with the answer.
        auto gainChain = tree.getChildWithName("ChildProcessors").getChildWithProperty("ID", "GainModulation").getChildWithName("ChildProcessors");
        const auto root = tree;
        tree = {};
        c.change(gainChain);

        auto next = std::make_unique<FrontendProcessor>(root, nullptr, nullptr, nullptr, nullptr, &noFiles);
        EXPECT_EQ(next->getSkippedModules(), c.skipped);

        // Cuts "Ghost (NoSuchModule)" down to "Ghost" to get the id back; this works because the
        // ids used here contain no space.
        for (const auto& skipped : c.skipped)
            EXPECT_EQ(Processor::findProcessorWithId(next->getMainSynthChain(), skipped.upToFirstOccurrenceOf(" ", false, false)), nullptr);

        // The modulator must be there exactly when it is not in the skipped list, which covers all
        // three cases in one comparison.
        EXPECT_EQ(findMpe(*next, "GainMPE") != nullptr, ! c.skipped.contains("GainMPE (NoSuchModule)"));
    }
}

TEST(FrontendWiring, TheDefaultPresetIsKeptAndAppliedOnceToTheBuiltTree)
{
    const ProductData data;
    auto p = data.create();

    auto* defaults = p->getUserPresetHandler().getDefaultPresetManager();
    ASSERT_NE(defaults, nullptr);
    EXPECT_TRUE(defaults->getDefaultPreset().isEquivalentTo(data.externalFiles.getChild(0).getChild(0)));

    // Applied after the build: the modulator it names exists and takes part in MPE.
    auto& mpeData = p->getMidiControllerAutomationHandler().getMPEData();
    auto* mpe = findMpe(*p, "GainMPE");
    ASSERT_NE(mpe, nullptr);
    EXPECT_TRUE(mpeData.isEnabled());
    EXPECT_TRUE(mpeData.isAssigned(mpe));
    // Being active is the visible result of both halves of the preset, MPE enabled and this
    // modulator assigned; the next test shows that either one missing bypasses it.
    EXPECT_FALSE(mpe->isBypassed());

    // The loads of the construction reach a listener added right after it, once each.
    PresetLoadCounter counter;
    p->getUserPresetHandler().addListener(&counter);
    // The notification arrives through the message loop, so it has to run before anything is
    // counted. Pumping for a fixed time instead of stopping at the first call also gives an
    // unwanted second load the chance to show.
    mivo::test::pumpMessages(100);
    EXPECT_EQ(counter.numLoads, 1);
    // The counter is declared after the processor and so is destroyed before it; it must be taken
    // off the list while it still exists.
    p->getUserPresetHandler().removeListener(&counter);
}

TEST(FrontendWiring, AnMpeModulatorOfTheTreeFollowsTheControllersMpeMode)
{
    const ProductData data;
    auto p = data.create();
    auto& mpeData = p->getMidiControllerAutomationHandler().getMPEData();
    auto* mpe = findMpe(*p, "GainMPE");
    ASSERT_NE(mpe, nullptr);

    // The hook hands out the interface type, so the address of the concrete object is converted to
    // it before the two pointers are compared.
    EXPECT_EQ(ModuleTreeHooks::get(p.get()).getMPEData(), static_cast<MPEDataSeam*>(&mpeData));
    EXPECT_TRUE(mpe->isOnAir()) << "the built tree is the live one";

    // From here on the steps go through the combinations: the modulator is active only while MPE
    // is enabled and it is assigned, and is bypassed as soon as either stops being true.
    mpeData.setEnabled(false);
    EXPECT_TRUE(mpe->isBypassed());
    mpeData.setEnabled(true);
    EXPECT_FALSE(mpe->isBypassed());

    mpeData.unassignModulator(mpe);
    EXPECT_TRUE(mpe->isBypassed()) << "MPE on, but the modulator no longer takes part";

    mpeData.assignModulator(mpe, juce::sendNotification);
    EXPECT_FALSE(mpe->isBypassed());

    // A modulator created later registers with the same data and starts bypassed until assigned.
    auto* late = new MPEModulator(p.get(), "LateMPE", FrontendProcessor::rootChainVoices, Modulation::GainMode);
    p->getMainSynthChain()->getGainChain()->getHandler()->add(late, nullptr);
    EXPECT_TRUE(late->isBypassed());
    // GainMPE was assigned again above, so only the new modulator may be listed.
    EXPECT_EQ(mpeData.getUnassignedModulatorIds(false), juce::StringArray({ "LateMPE" }));
}

TEST(FrontendWiring, TheBuildDefersPreloadsUntilCreationFindsTheSamples)
{
    // (A default preset ends the deferral itself: applying a preset runs the preloads.)
    const ProductData data;
    // The unnamed instance lives until the end of this statement, which is long enough for the
    // question, and is gone before the next one is created.
    EXPECT_TRUE(data.create(false)->getSampleManager().isPreloadingSkipped()) << "the constructor alone leaves them deferred";

    // The creation function runs them once the samples are found (no product module
    // references samples, so they always are).
    std::unique_ptr<FrontendProcessor> created(createFrontendProcessorFromEmbeddedData());
    EXPECT_FALSE(created->getSampleManager().isPreloadingSkipped());
    EXPECT_FALSE(created->isSuspended());
}

TEST(FrontendWiring, ALoadingJobEndsBeforeTheRootChainIsDeleted)
{
    auto p = std::make_unique<FrontendProcessor>();
    // Turns null when the chain is deleted, so the job can ask whether the chain still exists
    // without touching it.
    juce::WeakReference<Processor> chain(p->getMainSynthChain());

    // Atomic because the job writes them on the loading thread while the test reads them on its
    // own.
    std::atomic<bool> started { false }, ended { false }, chainAliveAtEnd { false };

    // A long job on the loading thread that works on the chain until it is asked to stop.
    p->getSampleManager().addDeferredFunction(p->getMainSynthChain(), [&](Processor*) {
        started = true;
        // Ends the job after ten seconds even if it is never asked to stop, so a failure shows as
        // a failed check and not as a hang.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (! juce::Thread::currentThreadShouldExit() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep(1);

        chainAliveAtEnd = chain.get() != nullptr;
        ended = true;
        return SafeFunctionCall::OK;
    });

    // The job must be running before the processor is deleted; a job dropped from the queue would
    // never set the flags and would say nothing about the order of shutdown.
    ASSERT_TRUE(mivo::test::pumpUntil([&]() { return started.load(); }, 5000));
    // The destructor has to ask the job to stop and wait for it: the flags are read right after
    // this line, with no further waiting.
    p.reset();

    EXPECT_TRUE(ended.load());
    EXPECT_TRUE(chainAliveAtEnd.load()) << "the job was stopped before the chain went";
}

TEST(FrontendWiring, TheExternalFilesReachTheControllersServices)
{
    juce::ValueTree files("ExternalFiles");
    juce::ValueTree scripts("ExternalScripts");
    juce::ValueTree script("Script");
    // The file name is stored with its folder placeholder and looked up below by the same text, so
    // it serves as a plain key.
    script.setProperty("FileName", "{PROJECT_FOLDER}Interface.js", nullptr);
    script.setProperty("Content", "Content.makeFrontInterface(600, 400);", nullptr);
    scripts.appendChild(script, nullptr);
    files.appendChild(scripts, nullptr);

    // The list and its entries have the same node type; an entry is told apart by its ID, which is
    // what the lookup below passes.
    juce::ValueTree views("WebViewResources");
    juce::ValueTree view("WebViewResources");
    view.setProperty("ID", "Manual", nullptr);
    view.setProperty("IndexFile", "/index.html", nullptr);
    views.appendChild(view, nullptr);
    files.appendChild(views, nullptr);

    // The device type is global to the process. Setting another one first makes the Desktop result
    // below proof that the constructor set it, and not just the value it had before.
    setCurrentDeviceType((int) DeviceType::iPad);
    FrontendProcessor p(juce::ValueTree(), nullptr, nullptr, nullptr, nullptr, &files);

    EXPECT_EQ(getCurrentDeviceType(), (int) DeviceType::Desktop) << "the plug-in runs only as desktop";
    EXPECT_EQ(p.getEmbeddedScriptContent("{PROJECT_FOLDER}Interface.js"), "Content.makeFrontInterface(600, 400);");
    EXPECT_EQ(p.getWebViewResources("Manual")["IndexFile"].toString(), "/index.html");
    ASSERT_NE(p.getSettingsObject(), nullptr) << "the settings data exists from construction on";
}

TEST(FrontendWiring, AHostRestoreRunsWithTheStateRestoreOverrideAndPutsItBack)
{
    struct Probe : public UserPresetHandler::Listener
    {
        explicit Probe(FrontendProcessor& p) : processor(p) {}
        void presetChanged(const juce::File&) override {}
        void presetListUpdated() override {}

        // Called while the restore is under way, which makes it the place to sample both flags.
        // The data is returned unchanged so that the load goes on as usual.
        juce::ValueTree prePresetLoad(const juce::ValueTree& data, const juce::File&) override
        {
            overrideDuringRestore = processor.getKillStateHandler().isStateRestoreOverride();
            internalDuringRestore = processor.getUserPresetHandler().isInternalPresetLoad();
            return data;
        }

        FrontendProcessor& processor;
        bool overrideDuringRestore = false, internalDuringRestore = false;
    };

    FrontendProcessor p;
    Probe probe(p);
    p.getUserPresetHandler().addListener(&probe);

    juce::MemoryBlock chunk;
    p.getStateInformation(chunk);
    p.setStateInformation(chunk.getData(), (int) chunk.getSize());

    EXPECT_TRUE(probe.overrideDuringRestore);
    EXPECT_TRUE(probe.internalDuringRestore);
    // Both flags must hold for the duration of the restore only, so they are read again once the
    // call has returned.
    EXPECT_FALSE(p.getKillStateHandler().isStateRestoreOverride());
    EXPECT_FALSE(p.getUserPresetHandler().isInternalPresetLoad());
    p.getUserPresetHandler().removeListener(&probe);
}

TEST(FrontendWiring, MacrosTravelInTheChunkWhenTheProductKeepsThemInPresets)
{
    for (const bool inPresets : { true, false })
    {
        FrontendProcessor p;
        p.getMacroManager().macrosInUserPresets = inPresets;
        auto* macro = p.getMainSynthChain()->getMacroControlData(2);
        macro->setMacroName("Air");
        macro->setValue(100.0f);

        juce::MemoryBlock chunk;
        p.getStateInformation(chunk);
        // The chunk can be read as a plain binary ValueTree, so the test can look for the macro
        // node directly before anything is restored.
        const auto tree = juce::ValueTree::readFromData(chunk.getData(), chunk.getSize());
        EXPECT_EQ(tree.getChildWithName("macro_controls").isValid(), inPresets);

        // Changed after saving, so the outcome shows where the values came from: "Air" and 100 out
        // of the chunk, or "Changed" and 5 when the chunk holds no macros and the live ones are
        // left alone.
        macro->setMacroName("Changed");
        macro->setValue(5.0f);
        p.setStateInformation(chunk.getData(), (int) chunk.getSize());

        // Fetched again, so the check does not depend on the earlier pointer outlasting the
        // restore.
        auto* restored = p.getMainSynthChain()->getMacroControlData(2);
        EXPECT_EQ(restored->getMacroName(), inPresets ? "Air" : "Changed");
        EXPECT_FLOAT_EQ(restored->getValue(), inPresets ? 100.0f : 5.0f);
    }
}

TEST(FrontendWiring, OfflineRenderingReachesTheModulesBeforeTheNextBlock)
{
    struct OfflineProbe : public GainEffect, public NonRealtimeProcessor
    {
        using GainEffect::GainEffect;
        void nonRealtimeModeChanged(bool isNonRealtime) override
        {
            changes.add(isNonRealtime);
            // Stays true once set, so a single call on the audio thread among several is enough to
            // fail the test.
            toldOnAudioThread = toldOnAudioThread || getMainController()->getKillStateHandler().isAudioThread();
        }
        // Keeps every call in order, so a repeated notification shows up as an extra element.
        juce::Array<bool> changes;
        bool toldOnAudioThread = false;
    };

    FrontendProcessor p;
    auto* probe = new OfflineProbe(&p, "Probe");
    p.getMainSynthChain()->getEffectChain()->getHandler()->add(probe, nullptr);
    p.prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;

    auto render = [&]() {
        buffer.clear();
        p.processBlock(buffer, midi);
    };

    // A block rendered before any switch must not tell the probe anything; an entry from here
    // would break the comparison that follows.
    render();
    p.setNonRealtime(true);
    EXPECT_EQ(probe->changes, juce::Array<bool>({ true })) << "the host's switch is handed on where it is made";
    // Two more blocks in the same mode: the list checked at the end shows that rendering does not
    // repeat the notification.
    render();
    render();
    p.setNonRealtime(false);
    render();
    EXPECT_EQ(probe->changes, juce::Array<bool>({ true, false }));
    EXPECT_FALSE(probe->toldOnAudioThread);
}
