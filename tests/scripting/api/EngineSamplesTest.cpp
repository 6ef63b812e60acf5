/*
 * Checks the Engine functions that act on samples: reloading the maps of the samplers, reporting a
 * missing sample and setting whether the sample pool allows duplicates. The rigs hold real
 * samplers and map files, and a script call is followed by a look at the sampler, the pool or the
 * overlay message. Loading ends some time after the call, so those tests pump messages until the
 * sampler has no pending job. The missing-sample report and the pool flag are there as soon as the
 * call returns.
 */
#include "scripting/api/SamplerScriptRig.h"

#include "controller/files/FrontendHandler.h"
#include "controller/services/OverlayMessages.h"
#include "sampler/sound/ModulatorSamplerSoundPool.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// Counts the change notices of a sample map. The counter is atomic, so the test can poll it
// whichever thread delivers the notice.
struct MapLoads : public SampleMap::Listener
{
    void sampleMapWasChanged(PoolReference) override { ++numLoads; }
    std::atomic<int> numLoads { 0 };
};

// Evaluates one expression and answers its value. The code is placed between "var r = " and a
// semicolon, so it can't be a list of statements. A script error is reported, but the test goes on
// with whatever r holds.
juce::var run(SamplerScriptRig& rig, const juce::String& code)
{
    const auto r = rig.processor->getScriptEngine()->execute("var r = " + code + ";");
    EXPECT_TRUE(r.wasOk()) << code << ": " << r.getErrorMessage();
    return rig.get("r");
}
} // namespace

TEST(EngineSamples, ReloadAllSamplesLoadsEverySamplersMapAgainLater)
{
    SamplerMapRig rig;
    const auto kit = rig.mapPath("Kit", 3);
    ASSERT_TRUE(rig.compile("Sampler.loadSampleMap(\"" + kit + "\");").r.wasOk());
    // The first load has to be finished before the listener is added, or its notice would be
    // counted as the reload.
    ASSERT_TRUE(pumpUntil([&] { return lockedNumZones(*rig.sampler) == 3 && ! rig.sampler->hasPendingLoadJob(); }, 5000));

    MapLoads loads;
    rig.sampler->getSampleMap()->addListener(&loads);

    run(rig, "Engine.reloadAllSamples()");
    // The sampler already has 3 zones before the reload, so their number can't show that anything
    // happened; the notice does.
    ASSERT_TRUE(pumpUntil([&] { return loads.numLoads.load() >= 1 && ! rig.sampler->hasPendingLoadJob(); }, 5000));
    EXPECT_EQ(lockedNumZones(*rig.sampler), 3);
    EXPECT_EQ(rig.samplerObject()->getCurrentSampleMapId(), "Kit");
    EXPECT_GT((double) run(rig, "Engine.getMemoryUsage()"), 0.0) << "the loaded samples are counted";

    // The map keeps a pointer to this local listener and lives longer than it, so it has to be
    // removed here.
    rig.sampler->getSampleMap()->removeListener(&loads);
}

TEST(EngineSamples, ReloadAllSamplesFirstShowsAMissingSampleUntilOneMapFindsAllOfItsSamples)
{
    SamplerMapRig rig;
    ASSERT_TRUE(rig.compile("").r.wasOk());
    // The map names one sample, Gone.wav, for which no file is written.
    ASSERT_TRUE(rig.mapFolder().getChildFile("Broken.xml").replaceWithText(makeMap({ { "Gone.wav" } }, "Broken").toXmlString()));

    run(rig, "Engine.reloadAllSamples()");
    // No messages are pumped before this check, so the samples are looked up within the call
    // itself.
    EXPECT_EQ(rig.mc.getCurrentOverlayState(), (int) DeactiveOverlayState::SampleFolderMissing);
    EXPECT_TRUE(rig.mc.getCurrentOverlayMessage().startsWith("The sample ")) << rig.mc.getCurrentOverlayMessage();
    EXPECT_TRUE(rig.mc.getCurrentOverlayMessage().contains("Gone.wav"));
    EXPECT_TRUE(rig.mc.getCurrentOverlayMessage().endsWith(" was not found."));
    EXPECT_FALSE(rig.mc.getProjectHandler().areSamplesFound());

    // A map whose samples are all there is enough: the broken one may belong to a missing add-on.
    rig.writeMapFile("Kit", 2);
    // Broken.xml is still in the folder. The check succeeds because of the new map, and it also
    // clears the flag and the name left by the failed one.
    EXPECT_TRUE(SampleMap::checkAllSampleReferences(rig.mc));
    EXPECT_TRUE(rig.mc.getProjectHandler().areSamplesFound());
    EXPECT_EQ(SampleMap::getMissingSampleName(rig.mc), "");
}

TEST(EngineSamples, TheDuplicateSettingBeforeAnySamplerIsKeptForTheSamplers)
{
    // The product's pools as they are before the first sampler installs a sound pool.
    struct NoSamplerYetController : public SamplerTestController
    {
        NoSamplerYetController() { pools.setSamplePool(nullptr); }
    };

    ScriptRigOf<NoSamplerYetController> rig;
    ASSERT_TRUE(rig.compile(scriptText("Engine.setAllowDuplicateSamples(false);")).r.wasOk());

    // The controller started without a pool, so the one found here was made by the script call.
    auto* pool = dynamic_cast<ModulatorSamplerSoundPool*>(rig.mc.pools.getSamplePool());
    ASSERT_NE(pool, nullptr);
    EXPECT_FALSE(pool->isAllowDuplicateSamples());

    // The first sampler takes that pool with its flag.
    auto* sampler = new ModulatorSampler(&rig.mc, "Sampler", 4);
    rig.mc.root.getHandler()->add(sampler, nullptr);
    // The same address shows that the sampler took over the existing pool; a new one would have
    // lost the flag.
    EXPECT_EQ(rig.mc.pools.getSamplePool(), pool);
    EXPECT_FALSE(pool->isAllowDuplicateSamples());
}

TEST(EngineSamples, TheDuplicateSettingReachesTheProductsSamplePool)
{
    SamplerScriptRig rig;
    auto* pool = dynamic_cast<ModulatorSamplerSoundPool*>(rig.mc.pools.getSamplePool());
    ASSERT_NE(pool, nullptr);
    // The flag has to start as true, so that the false below is a real change.
    ASSERT_TRUE(pool->isAllowDuplicateSamples());

    run(rig, "Engine.setAllowDuplicateSamples(false)");
    EXPECT_FALSE(pool->isAllowDuplicateSamples());
    run(rig, "Engine.setAllowDuplicateSamples(true)");
    EXPECT_TRUE(pool->isAllowDuplicateSamples());

    // The play head is one object that shows the latest host state at each call.
    EXPECT_TRUE((bool) run(rig, "Engine.getPlayHead() == Engine.getPlayHead()"));
    EXPECT_EQ((double) run(rig, "Engine.getPlayHead().bpm"), 120.0);
    EXPECT_FALSE((bool) run(rig, "Engine.getPlayHead().isPlaying"));
}
