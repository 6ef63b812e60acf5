/*
 * Takes one synthetic kit along the whole install path: built into a pack, written to a package
 * file, installed by a script, then found and loaded through the expansion handler. StateProbe
 * links the script's install callback to the C++ test, which polls the recorded states until the
 * installation reports its end. The monoliths of the installed and the built pack are then decoded
 * side by side, so the last comparison covers packing and unpacking together. The package must be
 * written before the script runs, and the script must set its callback before it starts the
 * installation.
 */
#include "scripting/api/EngineScriptRig.h"
#include "scripting/objects/ExpansionScriptRig.h"

#include "codec/MonolithIds.h"
#include "controller/files/FrontendHandler.h"
#include "pools/expansion/ExpansionPackage.h"
#include "sampler/streaming/MonolithInfo.h"
#include "tools/expansion/KitExpansion.h"
#include "tools/expansion/SyntheticKit.h"

namespace mivo::test
{
namespace
{
/** A global whose "mark(state)" keeps the install states a script hands it, from any thread. */
struct StateProbe : public ConstScriptingObject
{
    explicit StateProbe(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 0)
    {
        // The lambda captures nothing and is handed the probe as its first argument, hence the
        // cast.
        addFunction1("mark", [](ApiClass* o, juce::var state) -> juce::var {
            auto* self = static_cast<StateProbe*>(o);
            // The callback may run on another thread while the test is polling getStates().
            const juce::ScopedLock sl(self->lock);
            // A deep copy: if the sender reused one object for its states, the first entry would
            // otherwise show the last Status too.
            self->states.add(state.clone());
            // JUCE returns null here for a thread that is not a juce::Thread, such as the message
            // thread, so those are noted as "message".
            self->threads.addIfNotAlreadyThere(juce::Thread::getCurrentThread() != nullptr
                                                   ? juce::Thread::getCurrentThread()->getThreadName()
                                                   : juce::String("message"));
            return juce::var::undefined();
        });
    }

    juce::Identifier getObjectName() const override { return "StateProbe"; }

    juce::Array<juce::var> getStates() const
    {
        // The copy is made under the lock, so the caller can walk its own array while mark() goes
        // on adding.
        const juce::ScopedLock sl(lock);
        return states;
    }

    juce::StringArray getThreads() const
    {
        const juce::ScopedLock sl(lock);
        return threads;
    }

    juce::CriticalSection lock;
    juce::Array<juce::var> states;
    juce::StringArray threads;
};

/** The audio of a monolith file, each sample of the map after the other. */
juce::AudioBuffer<float> readSample(MlacMonolithInfo& info, int index)
{
    std::unique_ptr<juce::AudioFormatReader> reader(info.createPreviewReader(index, 0));

    // The empty buffer makes the caller's check for more than 0 samples fail, instead of crashing
    // on a null reader.
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> b((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read(&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

/** The monolith info of a map of an expansion, found the way the sampler finds it. */
MlacMonolithInfo::Ptr openMonolith(Expansion& e, const juce::ValueTree& map)
{
    MonolithFileReference files(map);
    // The root goes in before getAllFiles() is called, so that the files are looked up in this
    // expansion's own Samples folder.
    files.sampleRoots.add(e.getSubDirectory((int) SubDirectoryType::Samples));
    MlacMonolithInfo::Ptr info = new MlacMonolithInfo(files.getAllFiles());
    info->fillMetadataInfo(map);
    return info;
}
} // namespace

TEST(ExpansionPackageInstall, ADemoPackInstalledByAScriptLoadsItsMapWithEverySample)
{
    EngineRigOf<ExpansionController> rig;
    const auto scratch = rig.mc.temp.folder;

    // The demo tool's pack, built outside the instrument's folders and packed as the tool packs it.
    ASSERT_TRUE(expansion::SyntheticKit::write(scratch.getChildFile("kits/Synth"), "Tiny Kit"));
    expansion::KitExpansion::Report report;
    // Kept apart from the expansions folder, so the built pack stays available as the reference
    // for the installed one.
    const auto built = scratch.getChildFile("Developer/Tiny");
    ASSERT_TRUE(expansion::KitExpansion::build({ scratch.getChildFile("kits/Synth") }, built, "Tiny Drums", report).wasOk());

    // The new object has no owner until the juce::var made for write() takes a reference to it and
    // later frees it.
    auto* metadata = new juce::DynamicObject();
    metadata->setProperty("Name", FrontendHandler::productName);
    metadata->setProperty("BitDepth", 24);
    const auto package = scratch.getChildFile("Downloads/Tiny Drums.mr1");
    package.getParentDirectory().createDirectory();
    ASSERT_TRUE(ExpansionPackage::write(built, package, juce::var(metadata)).wasOk());

    // This pointer keeps the probe alive for the reads below, whatever the script engine does with
    // its own reference.
    juce::ReferenceCountedObjectPtr<StateProbe> probe(new StateProbe(rig.processor));
    rig.processor->getScriptEngine()->getRootObject()->setProperty("probe", juce::var(probe.get()));

    // The array is filled from left to right: the lookup comes before the installation and gives
    // undefined, then the install call gives true.
    rig.run("var eh = Engine.createExpansionHandler();"
            "eh.setInstallCallback(function(s) { probe.mark(s); });"
            "var r = [eh.getExpansionForInstallPackage(FileSystem.fromAbsolutePath(\""
            + package.getFullPathName() + "\")), eh.installExpansionFromPackage(FileSystem.fromAbsolutePath(\""
            + package.getFullPathName() + "\"), FileSystem.Expansions)];");
    EXPECT_EQ(asJson(getScriptProperty(*rig.processor, "r")), "[undefined, true]");

    // The installation never silences the instrument: no voice is killed and no ticket taken for it.
    int numChecks = 0, numSilenced = 0;
    // The value each pass of the wait is compared with; a different state or a pending ticket
    // counts as a silenced pass.
    const auto stateBefore = rig.mc.getKillStateHandler().getState();

    ASSERT_TRUE(pumpUntil([&] {
        auto& kill = rig.mc.getKillStateHandler();
        ++numChecks;
        numSilenced += (kill.getState() != stateBefore || ! kill.hasNoPendingTickets()) ? 1 : 0;
        const auto states = probe->getStates();
        return ! states.isEmpty() && (int) states.getLast()["Status"] == 2;
    }, 30000));
    // Without a single pass, the zero in the next check would prove nothing.
    EXPECT_GT(numChecks, 0);
    EXPECT_EQ(numSilenced, 0);

    const auto states = probe->getStates();
    EXPECT_EQ((int) states.getFirst()["Status"], 0);
    EXPECT_TRUE((bool) states.getLast()["Success"]) << states.getLast()["Error"].toString();
    // The worker never runs script code: the states reach the script through its callback queue.
    EXPECT_FALSE(probe->getThreads().contains("Expansion Installer")) << probe->getThreads().joinIntoString(", ");

    // Listed, and the script finds it through the package.
    auto* e = rig.mc.expansions.getExpansionFromName("Tiny Drums");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getRootFolder(), rig.mc.expansionsFolder().getChildFile("Tiny Drums"));
    EXPECT_EQ(asJson(rig.run("var r = eh.getExpansionForInstallPackage(FileSystem.fromAbsolutePath(\""
                             + package.getFullPathName() + "\")).getSampleMapList();")),
              "[\"{EXP::Tiny Drums}Tiny Kit\"]");

    // The map loads from the installed expansion's pool, and every sample reads back as built.
    const PoolReference ref(rig.mc.expansions.getReferenceContext(), "{EXP::Tiny Drums}Tiny Kit", SubDirectoryType::SampleMaps);
    auto entry = e->getPoolCollection()->getSampleMapPool()->loadFromReference(ref, ExistingOnly);
    ASSERT_TRUE((bool) entry);
    const auto map = *entry.getData();
    ASSERT_GT(map.getNumChildren(), 0);

    auto installedInfo = openMonolith(*e, map);
    ASSERT_EQ(installedInfo->getNumSamples(), map.getNumChildren());

    Expansion original(nullptr, built);
    ASSERT_TRUE(original.initialise().wasOk());
    // Both monoliths are opened with the installed map, so index i means the same sample on both
    // sides.
    auto builtInfo = openMonolith(original, map);

    for (int i = 0; i < map.getNumChildren(); ++i)
    {
        const auto a = readSample(*installedInfo, i);
        const auto b = readSample(*builtInfo, i);
        ASSERT_GT(a.getNumSamples(), 0) << i;
        ASSERT_EQ(a.getNumSamples(), b.getNumSamples()) << i;
        ASSERT_EQ(a.getNumChannels(), b.getNumChannels()) << i;

        // Compared exactly, with no tolerance: installing has to carry the encoded audio over
        // unchanged, so both sides must decode to equal floats.
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int s = 0; s < a.getNumSamples(); ++s)
                ASSERT_EQ(a.getSample(c, s), b.getSample(c, s)) << i << " " << c << " " << s;
    }
}
} // namespace mivo::test
