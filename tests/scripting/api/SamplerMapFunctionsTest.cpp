/*
 * Exercises loading, saving and converting sample maps through the script-facing sampler object,
 * mostly by comparing the zones and map tree of the real sampler before and after a call. Each
 * test builds its own rig. Loads may finish later on another thread, so tests pump until the zone
 * count or job state is right before they assert. Refused input is checked twice: the message
 * reaches the error sink, and the loaded zones stay.
 */
#include "SamplerScriptRig.h"

#include "controller/ControllerTestHelpers.h"
#include "tests/common/HostileChild.h"
#include "toolkit/compression/ZCompressor.h"

#include <regex>

using namespace mivo;
using namespace mivo::test;

namespace
{
/** Audio callbacks of a running engine: the kill state is served and the root renders. */
struct RunningAudio
{
    // The thread starts in the body, after both members are set, because its callback reads rig
    // through this. The wait then lets callbacks serve the kill state until it is active, so loads
    // made afterwards meet a running engine.
    explicit RunningAudio(SamplerScriptRig& r)
        : rig(r), audio("audio", [this] {
              juce::AudioBuffer<float> block(2, SamplerRig::blockSize);
              MivoEventBuffer none;

              auto& ksh = rig.mc.getKillStateHandler();

              // As the controller's block: rendered under the processing lock, asked again once held.
              if (ksh.handleKillState())
              {
                  // A try-lock does not wait: while another thread holds the processing lock, this
                  // block is skipped and the callback returns.
                  const juce::ScopedTryLock sl(rig.mc.getLock());

                  if (sl.isLocked() && ksh.mayRenderLockedBlock())
                      rig.mc.root.renderNextBlock(block, none);
              }
          })
    {
        audio.startThread();
        pumpUntil([this] { return rig.mc.getKillStateHandler().isActive(); });
    }

    // Stops the callback before the members go, since it still uses them. An instance must
    // therefore be declared after its rig, so that it is destroyed first.
    ~RunningAudio() { audio.stopThread(2000); }

    SamplerScriptRig& rig;
    CallbackThread audio;
};

juce::ValueTree mapTreeOf(ModulatorSampler& s)
{
    return s.getSampleMap()->getValueTree();
}

/** The map's content: without the mark the sound pool sets on zones whose files another map shares. */
juce::ValueTree contentOf(const juce::ValueTree& map)
{
    auto copy = map.createCopy();

    // A ValueTree is a handle to shared data, so removing the property from this by-value child
    // changes the copy. The caller's map is untouched because createCopy() is deep.
    for (auto child : copy)
        child.removeProperty(ModulatorSamplerSound::duplicateId, nullptr);

    return copy;
}
} // namespace

TEST(SamplerMaps, LoadSampleMapLoadsAMapOfThePoolAndIgnoresTheSameEmptyOrUnknownReference)
{
    SamplerMapRig rig;
    const auto kit = rig.mapPath("Kit", 3);
    const auto other = rig.mapPath("Other", 2);
    RecordingErrorSink errors;

    ASSERT_TRUE(rig.compile("Sampler.loadSampleMap(\"" + kit + "\");").r.wasOk());
    ASSERT_TRUE(pumpUntil([&] { return lockedNumZones(*rig.sampler) == 3 && ! rig.sampler->hasPendingLoadJob(); }, 5000))
        << errors.get().joinIntoString("\n") << rig.sampler->getSampleMap()->getLastError();
    EXPECT_EQ(rig.samplerObject()->getCurrentSampleMapId(), "Kit");
    // Zone identity is the test for "nothing happened": reloading the same map would also give
    // three zones, but the count alone could not show it.
    auto* firstZone = rig.sampler->getZone(0);

    struct Case
    {
        juce::String reference;
        // Null means that no message is checked for the case, as for the reference that is already
        // loaded.
        const char* report;
    };

    const Case cases[] = { { kit, nullptr },
                           { "", "Trying to load a empty sample map..." },
                           { "Missing", "Samplemap Missing is not valid" },
                           { "{PROJECT_FOLDER}Missing", "Samplemap {PROJECT_FOLDER}Missing is not valid" } };

    for (const auto& c : cases)
    {
        errors.clear();
        rig.samplerObject()->loadSampleMap(c.reference);
        // Lets a wrongly queued load finish first; otherwise the checks below could pass just
        // because the job had not run yet.
        pumpUntil([&] { return ! rig.sampler->hasPendingLoadJob(); }, 2000);

        EXPECT_EQ(lockedNumZones(*rig.sampler), 3) << c.reference;
        EXPECT_EQ(rig.sampler->getZone(0), firstZone) << c.reference << ": the loaded zones stay";
        EXPECT_EQ(rig.samplerObject()->getCurrentSampleMapId(), "Kit");

        if (c.report != nullptr)
            EXPECT_TRUE(errors.contains(c.report)) << c.reference;
    }

    // An absolute path must name an existing file: a folder is refused.
    errors.clear();
    rig.samplerObject()->loadSampleMap(rig.mapFolder().getFullPathName());
    EXPECT_TRUE(errors.contains("is not valid"));
    EXPECT_EQ(rig.sampler->getZone(0), firstZone);

    rig.samplerObject()->loadSampleMap(other);
    ASSERT_TRUE(pumpUntil([&] { return lockedNumZones(*rig.sampler) == 2; }, 5000));
    EXPECT_EQ(rig.samplerObject()->getCurrentSampleMapId(), "Other");
}

TEST(SamplerMaps, WithTheEngineRunningTheLoadKillsTheVoicesAndRunsOnTheLoadingThread)
{
    SamplerMapRig rig;
    const auto kit = rig.mapPath("Kit", 2);
    const auto other = rig.mapPath("Other", 3);
    rig.samplerObject()->loadSampleMap(kit);
    ASSERT_EQ(lockedNumZones(*rig.sampler), 2) << "without a running engine the load happens at once";

    // Starts a voice on the test's own thread before the callback thread exists, so there is
    // something for the next load to kill.
    rig.render({ noteOn(60, 100, 0, 1) }, 1);
    ASSERT_GT(rig.sampler->getNumActiveVoices(), 0);

    RunningAudio audio(rig);
    // Atomic because the job writes it on the loading thread while the test thread polls it.
    std::atomic<bool> ranOnLoader { false };

    rig.samplerObject()->loadSampleMap(other);
    rig.sampler->callOnLoadingThread([&ranOnLoader](ModulatorSampler& s) {
        // Jobs run in order: when this one runs, the load before it has run on the same thread.
        ranOnLoader = juce::Thread::getCurrentThread() != nullptr
                      && juce::Thread::getCurrentThread()->getThreadName() == "Sample Loading Thread" && s.getNumZones() == 3;
    });

    ASSERT_TRUE(pumpUntil([&] { return ranOnLoader.load(); }, 5000));
    EXPECT_EQ(rig.sampler->getNumActiveVoices(), 0) << "the voices were killed before the map changed";
    EXPECT_EQ(rig.samplerObject()->getCurrentSampleMapId(), "Other");
}

TEST(SamplerMaps, Base64TextIsTheByteCountAndAZstdFrameOfTheBinaryTreeAndLoadsIntoAnotherSampler)
{
    SamplerMapRig rig;
    const auto kit = rig.mapPath("Kit", 3);
    ASSERT_TRUE(rig.compile("Sampler.loadSampleMap(\"" + kit + "\"); var text = Sampler.getSampleMapAsBase64();").r.wasOk());

    const auto text = rig.get("text").toString();
    // The text is a decimal byte count, a dot and the encoded bytes, the form MemoryBlock reads
    // back. The count is that of the compressed data, not of the expanded tree.
    ASSERT_TRUE(std::regex_match(text.toStdString(), std::regex("^[0-9]+\\..+")));

    juce::MemoryBlock compressed;
    ASSERT_TRUE(compressed.fromBase64Encoding(text));
    EXPECT_EQ((int) compressed.getSize(), text.upToFirstOccurrenceOf(".", false, false).getIntValue());

    // A bare zstd frame (magic 0xFD2FB528) around the binary form of the "samplemap" tree.
    ASSERT_GE(compressed.getSize(), 4u);
    EXPECT_EQ((juce::uint32) juce::ByteOrder::littleEndianInt(compressed.getData()), 0xFD2FB528u);
    juce::ValueTree expanded;
    ASSERT_TRUE(zstd::ZCompressor<>().expand(compressed, expanded).wasOk());
    // The trees can be compared whole here because only one sampler has loaded the files so far.
    EXPECT_TRUE(expanded.isEquivalentTo(mapTreeOf(*rig.sampler)));
    EXPECT_EQ(expanded.getType().toString(), "samplemap");

    auto* second = new ModulatorSampler(&rig.mc, "Second", 8);
    rig.mc.root.getHandler()->add(second, nullptr);
    ScriptingApi::Sampler other(rig.processor, second);
    other.loadSampleMapFromBase64(text);

    ASSERT_EQ(lockedNumZones(*second), 3);
    // Both samplers now use the same three files, so the duplicate marks may differ between them.
    // contentOf() drops the marks from both sides and leaves the rest to be compared.
    EXPECT_TRUE(contentOf(mapTreeOf(*second)).isEquivalentTo(contentOf(mapTreeOf(*rig.sampler))));
    EXPECT_TRUE(contentOf(ScriptingApi::Sampler::expandSampleMap(other.getSampleMapAsBase64())).isEquivalentTo(contentOf(expanded)));
}

// Bad preset data or a typo must not empty the instrument or cut the notes that play.
TEST(SamplerMaps, TextThatIsNoSampleMapKeepsTheLoadedMapAndItsVoices)
{
    SamplerMapRig rig;
    rig.loadTestMap(3);
    rig.render({ noteOn(60, 100, 0, 1) }, 1);
    const int voices = rig.sampler->getNumActiveVoices();
    ASSERT_GT(voices, 0);

    // Eleven is the length of the text without its terminating null. The block encodes properly
    // but holds no zstd frame, so the refusal has to come from the decompression step.
    juce::MemoryBlock notZstd("plain bytes", 11);
    juce::MemoryBlock otherTree;
    zstd::ZCompressor<>().compress(juce::ValueTree("something"), otherTree);

    // The texts fail at different stages: no count, a count without payload, a count far above
    // what three characters carry (18 bits, two whole bytes), bytes that are not zstd, a good
    // frame around another tree type, and a real map with its last four characters cut off.
    const juce::String texts[] = { "", "garbage", "12.", "99999.abc", notZstd.toBase64Encoding(), otherTree.toBase64Encoding(),
                                   ScriptingApi::Sampler::compressSampleMap(mapTreeOf(*rig.sampler)).dropLastCharacters(4) };
    RecordingErrorSink errors;

    for (const auto& text : texts)
    {
        errors.clear();
        rig.samplerObject()->loadSampleMapFromBase64(text);
        EXPECT_EQ(lockedNumZones(*rig.sampler), 3) << text;
        // An accepted load kills the voices before it changes the map, so an unchanged voice count
        // shows that the text was refused before that step.
        EXPECT_EQ(rig.sampler->getNumActiveVoices(), voices) << text;
        EXPECT_TRUE(errors.contains("loadSampleMapFromBase64()")) << text;
    }
}

/** 0 when texts whose byte count no payload carries are errors of the call: the script goes on and the map stays. */
static int refuseCountsThePayloadCannotCarry()
{
    // 768 << 20 is 805,306,368, which is less than the 2,000,000,000 bytes one of the texts below
    // announces.
    limitHostileChild(size_t(768) << 20, 60);
    SamplerMapRig rig;
    rig.loadTestMap(3);
    RecordingErrorSink errors;

    // One character carries six bits, less than a byte, and four carry three bytes. The counts
    // cover a negative number, one above the signed 32-bit maximum of 2,147,483,647, one just
    // below it, and the largest unsigned 64-bit value.
    for (const char* text : { "-1.A", "4000000000.A", "2000000000.A", "18446744073709551615.AAAA" })
    {
        errors.clear();
        const auto r = rig.compile("Sampler.loadSampleMapFromBase64(\"" + juce::String(text) + "\"); var after = 1;");

        if (! r.r.wasOk() || lockedNumZones(*rig.sampler) != 3 || ! errors.contains("loadSampleMapFromBase64()"))
            return 1;
    }

    return 0;
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, before those have
// started threads of their own.
TEST(SamplerMapsDeathTest, ByteCountsThePayloadCannotCarryAreReportedAndTheMapStays)
{
    // The statement runs in the child. _Exit passes on the result without running static
    // destructors or exit handlers there.
    EXPECT_EXIT(std::_Exit(refuseCountsThePayloadCannotCarry()), ::testing::ExitedWithCode(0), "");
}

TEST(SamplerMaps, JsonSamplesGetTheDefaultsAndTheCustomMapProperties)
{
    SamplerMapRig rig;
    const auto script = "Sampler.loadSampleMapFromJSON([{\"FileName\": \"{PROJECT_FOLDER}" + rig.names[0]
                        + "\"}, {\"FileName\": \"{PROJECT_FOLDER}" + rig.names[1] + "\", \"Root\": 60, \"HiKey\": 72}]);";
    ASSERT_TRUE(rig.compile(script).r.wasOk());
    ASSERT_EQ(lockedNumZones(*rig.sampler), 2);

    const auto map = mapTreeOf(*rig.sampler);
    EXPECT_EQ(map["ID"].toString(), "CustomJSON");
    EXPECT_EQ((int) map["SaveMode"], 0);
    EXPECT_EQ((int) map["RRGroupAmount"], 1);
    EXPECT_EQ(map["MicPositions"].toString(), ";");

    using namespace SamplePropertyIds;
    // The first number belongs to the sample that names just its file, the second to the one with
    // its own Root and HiKey. HiKey is thus 127 by default and 72 where given, while LoKey is 0
    // for both.
    const std::tuple<juce::Identifier, int, int> expected[] = { { LoVel, 0, 0 }, { HiVel, 127, 127 }, { LoKey, 0, 0 },
                                                                { HiKey, 127, 72 }, { Root, 64, 60 }, { RRGroup, 1, 1 } };

    for (const auto& [id, first, second] : expected)
    {
        EXPECT_EQ((int) map.getChild(0)[id], first) << id.toString();
        EXPECT_EQ((int) map.getChild(1)[id], second) << id.toString();
    }

    // Anything but an array changes nothing.
    rig.samplerObject()->loadSampleMapFromJSON(juce::var(5));
    rig.samplerObject()->loadSampleMapFromJSON(juce::var(new juce::DynamicObject()));
    EXPECT_EQ(lockedNumZones(*rig.sampler), 2);
}

TEST(SamplerMaps, SaveCurrentSampleMapWritesTheWholeMapInsideTheFolderOnly)
{
    SamplerMapRig rig;
    rig.loadTestMap(3);
    RecordingErrorSink errors;
    auto& object = *rig.samplerObject();

    // The place "../Escaped" would reach from the map folder once ".xml" is added.
    const auto outside = rig.mapFolder().getParentDirectory().getChildFile("Escaped.xml");
    EXPECT_FALSE(object.saveCurrentSampleMap("../Escaped"));
    EXPECT_FALSE(object.saveCurrentSampleMap("/tmp/mivo_escaped_map"));
    EXPECT_FALSE(outside.exists());
    EXPECT_FALSE(juce::File("/tmp/mivo_escaped_map.xml").exists());
    EXPECT_FALSE(object.saveCurrentSampleMap(""));

    ASSERT_TRUE(object.saveCurrentSampleMap("Sub/Saved"));
    const auto saved = rig.mapFolder().getChildFile("Sub/Saved.xml");
    ASSERT_TRUE(saved.existsAsFile());
    auto xml = juce::parseXML(saved);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(juce::ValueTree::fromXml(*xml).isEquivalentTo(mapTreeOf(*rig.sampler)));

    // An empty sampler writes nothing, not even an empty file.
    rig.samplerObject()->clearSampleMap();
    ASSERT_EQ(lockedNumZones(*rig.sampler), 0);
    EXPECT_FALSE(object.saveCurrentSampleMap("Empty"));
    EXPECT_FALSE(rig.mapFolder().getChildFile("Empty.xml").exists());
}

// The demo's kits carry dots in their names: a map saved under its name is held by the file of
// that whole name with ".xml" after it (a name that ends in ".xml" is its file), and loads back.
TEST(SamplerMaps, SaveCurrentSampleMapKeepsEveryDotOfTheName)
{
    SamplerMapRig rig;
    rig.loadTestMap(2);
    // A deep copy, because the loop clears the sampler in each round and needs the full map again
    // for the next one.
    const auto map = mapTreeOf(*rig.sampler).createCopy();
    auto& object = *rig.samplerObject();

    // Pairs the name given to the save with the expected path below the map folder. Treating ".0"
    // as an extension would turn "The Black Pearl 1.0" into "The Black Pearl 1.xml".
    struct Case
    {
        const char* name;
        const char* file;
    };

    const Case cases[] = { { "The Black Pearl 1.0", "The Black Pearl 1.0.xml" },
                           { "Millo-Drums_v.1", "Millo-Drums_v.1.xml" },
                           { "a.b.c", "a.b.c.xml" },
                           { "Trailing.", "Trailing..xml" },
                           { "Kits/Gimme A Hand 1.0", "Kits/Gimme A Hand 1.0.xml" },
                           { "Written.xml", "Written.xml" },
                           { "Plain", "Plain.xml" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        rig.sampler->loadSampleMapFromTree(map);
        ASSERT_TRUE(pumpUntil([&] { return lockedNumZones(*rig.sampler) == 2; }, 5000));
        ASSERT_TRUE(object.saveCurrentSampleMap(c.name));

        const auto saved = rig.mapFolder().getChildFile(c.file);
        ASSERT_TRUE(saved.existsAsFile());
        // The search is recursive, so a second file under a shortened name or in a subfolder would
        // be counted. It relies on the previous round having deleted its file.
        EXPECT_EQ(rig.mapFolder().findChildFiles(juce::File::findFiles, true, "*.xml").size(), 1);

        // Emptied first, so that the two zones seen after the load can have come only from the
        // saved file.
        object.clearSampleMap();
        ASSERT_TRUE(pumpUntil([&] { return lockedNumZones(*rig.sampler) == 0; }, 5000));
        object.loadSampleMap(saved.getFullPathName());
        EXPECT_TRUE(pumpUntil([&] { return lockedNumZones(*rig.sampler) == 2 && ! rig.sampler->hasPendingLoadJob(); }, 5000));
        saved.deleteFile();
    }
}

TEST(SamplerMaps, AnUnboundObjectAnswersItsDefaults)
{
    SamplerMapRig rig;
    rig.writeMapFile("b", 1);
    rig.writeMapFile("B", 1);
    rig.writeMapFile("a", 1);
    RecordingErrorSink errors;
    // Fills the pool before the list is asked for at the end of the test.
    rig.mc.pools.getSampleMapPool()->loadAllFilesInFolder();
    ScriptingApi::Sampler unbound(rig.processor, nullptr);

    EXPECT_FALSE(unbound.clearSampleMap());
    EXPECT_TRUE(errors.contains("clear() only works with Samplers."));
    EXPECT_EQ(unbound.getCurrentSampleMapId(), "");
    EXPECT_EQ(unbound.loadSfzFile("/nothing.sfz").toString(), "Unknown error");
    EXPECT_EQ(unbound.getSampleMapAsBase64(), "");
    EXPECT_TRUE(errors.contains("Invalid sampler call"));
    EXPECT_EQ(unbound.getNumSelectedSounds(), -1);
    EXPECT_TRUE(unbound.createSelection(".*").isVoid());
    EXPECT_EQ(unbound.getNumAttributes(), 0);
    EXPECT_EQ(unbound.getAttributeIndex("Gain"), -1);
    EXPECT_TRUE(unbound.getTimestretchOptions().isVoid());

    // The map list needs no sampler: character-code order.
    juce::StringArray names;
    // Kept in a local because getArray() points into the var; iterating over a temporary's array
    // would outlive its owner.
    const auto list = unbound.getSampleMapList();

    for (const auto& v : *list.getArray())
        names.add(v.toString());

    ASSERT_EQ(names.size(), 3) << names.joinIntoString(",");
    // By character code "B" (66) comes before "a" (97) and "b" (98). An order that ignores case
    // would put "a" first.
    EXPECT_TRUE(names[0].endsWith("/B.xml")) << names.joinIntoString(",");
    EXPECT_TRUE(names[1].endsWith("/a.xml")) << names.joinIntoString(",");
    EXPECT_TRUE(names[2].endsWith("/b.xml")) << names.joinIntoString(",");
}

TEST(SamplerMaps, WaveformContentIsAOneSampleMapOfTheParsedFile)
{
    SamplerMapRig rig;
    const auto file = rig.mc.samples().getChildFile(rig.names[0]);
    auto& object = *rig.samplerObject();

    auto* preset = new juce::DynamicObject();
    // The var shares ownership of the reference-counted object, which keeps the raw pointer valid
    // for the property changes further down.
    const juce::var presetObject(preset);
    preset->setProperty("data", file.getFullPathName());
    preset->setProperty("rangeStart", 100);
    preset->setProperty("rangeEnd", 0);

    const auto map = ScriptingApi::Sampler::expandSampleMap(object.getAudioWaveformContentAsBase64(presetObject));
    ASSERT_EQ(map.getNumChildren(), 1);
    EXPECT_EQ(map["ID"].toString(), "CustomJSON");
    EXPECT_EQ((int) map.getChild(0)[SamplePropertyIds::SampleStart], 100);
    EXPECT_FALSE(map.getChild(0).hasProperty(SamplePropertyIds::SampleEnd)) << "a range end of 0 sets nothing";
    EXPECT_TRUE(map.getChild(0)[SamplePropertyIds::FileName].toString().endsWith(rig.names[0]));

    // A relative path gives a map without samples.
    preset->setProperty("data", "relative/file.wav");
    EXPECT_EQ(ScriptingApi::Sampler::expandSampleMap(object.getAudioWaveformContentAsBase64(presetObject)).getNumChildren(), 0);
}

TEST(SamplerMaps, AnSfzFileBecomesTheCustomMapAndBadFilesAreTold)
{
    SamplerMapRig rig;
    auto& object = *rig.samplerObject();
    const auto sfz = rig.mc.samples().getChildFile("kit.sfz");
    // The region names its sample by bare file name, so the file is written into the folder that
    // holds the samples.
    ASSERT_TRUE(sfz.replaceWithText("<region> sample=" + rig.names[0] + " lokey=60 hikey=62 pitch_keycenter=61\n"));

    // Void means success; a failed load returns a text instead.
    EXPECT_TRUE(object.loadSfzFile(sfz.getFullPathName()).isVoid());
    ASSERT_EQ(lockedNumZones(*rig.sampler), 1);
    EXPECT_EQ(rig.sampler->getSampleMap()->getValueTree()["ID"].toString(), "CustomSFZ");
    EXPECT_EQ((int) rig.sampler->getZone(0)->getSampleProperty(SamplePropertyIds::HiKey), 62);

    EXPECT_EQ(object.loadSfzFile("relative.sfz").toString(), "Unknown error");
    EXPECT_EQ(object.loadSfzFile(rig.mc.samples().getChildFile("missing.sfz").getFullPathName()).toString(), "Unknown error");
    EXPECT_EQ(lockedNumZones(*rig.sampler), 1);
}
