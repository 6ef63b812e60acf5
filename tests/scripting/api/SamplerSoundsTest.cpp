/*
 * Checks how scripts select, read, write, copy and replace the audio of sampler sounds, and how
 * the script's Sampler object drives round robin groups, attributes and time stretching. Some
 * tests call the C++ object behind "Sampler" directly, others compile a script and read its root
 * variables back; the results are compared with the zones of a real sampler. Tests on the five
 * named zones depend on their order, because a zone's index, key and expected name all follow from
 * it. Script errors are collected in a RecordingErrorSink that is created before the calls whose
 * reports are checked.
 */
#include "SamplerScriptRig.h"

#include "scripting/objects/SamplerSound.h"
#include "toolkit/buffers/VariantBuffer.h"

#include <atomic>
#include <thread>

using namespace mivo;
using namespace mivo::test;
using SoundObject = ScriptingObjects::ScriptingSamplerSound;

namespace
{
/** Five zones named by instrument, dynamic and note; one starts with a capital letter. */
struct NamedZonesRig : public SamplerMapRig
{
    // Zone i plays files[i] on key 60 + i alone, with that key as its root, so organ_soft_c3 is
    // zone 3 on key 63. The file list has a default initialiser and is therefore filled before
    // this body runs. Each wave file is written before the map that names it is loaded.
    NamedZonesRig()
    {
        std::vector<ZoneSpec> zones;
        int key = 60;

        for (const auto& n : files)
        {
            writeLevelWav(mc.samples().getChildFile(n + ".wav"), 4000, 0.25f);
            zones.push_back({ n + ".wav", key, key, 0, 127, 1, key });
            ++key;
        }

        sampler->loadSampleMapFromTree(makeMap(zones));
    }

    /** The file names (without folder and extension) of a selection, in selection order. */
    static juce::StringArray namesOf(const ScriptingApi::Sampler::Selection& s)
    {
        juce::StringArray names;

        for (auto& sound : s)
            names.add(nameOf(*sound));

        return names;
    }

    /** The file name of a sound without folder and extension. */
    static juce::String nameOf(const ModulatorSamplerSound& sound)
    {
        // A stored reference such as "folder/organ_soft_c3.wav" becomes "organ_soft_c3". Text
        // without a slash or a dot passes through uncut, because both JUCE calls return the whole
        // string when they find nothing.
        return sound.getPropertyAsString(SamplePropertyIds::FileName).fromLastOccurrenceOf("/", false, false).upToLastOccurrenceOf(".", false, false);
    }

    // The order is part of the tests: it fixes zone indexes, keys and the expected sampler order.
    // The capital in the last name shows that matching is case-sensitive, since "organ" must find
    // only the fourth file.
    const juce::StringArray files { "piano_soft_c3", "piano_loud_c3", "piano_soft_d3", "organ_soft_c3", "Organ_loud_d3" };
};

// The zone paths run through the test's randomly named home folder: "[^/]*$" keeps a word to
// the file name.
juce::String inName(const juce::String& word)
{
    // inName("piano") gives "piano[^/]*$", so no slash may follow the word. Prefixes such as
    // "add:" go in front of the result, and "&" joins two complete results, each with its own
    // ending.
    return word + "[^/]*$";
}

// Gives null when the element holds some other kind of value. The pointer is borrowed, so the list
// or another reference must outlive its use.
SoundObject* soundAt(const juce::var& list, int index)
{
    return dynamic_cast<SoundObject*>(list[index].getObject());
}
} // namespace

// The steps share one script selection, so each row starts from the result of the row above and
// the rows can't be reordered or removed singly.
TEST(SamplerSelections, PatternsReplaceAddSubtractAndIntersectAsTabled)
{
    NamedZonesRig rig;
    auto& object = *rig.samplerObject();
    RecordingErrorSink errors;

    struct Step
    {
        juce::String pattern;
        juce::StringArray expected;
    };

    // Order counts in the expected lists. Added sounds go behind those already selected: with
    // organ_soft_c3 selected, "add:.*" keeps it first and appends the other four in sampler order
    // without a duplicate. A broken expression empties the selection when it would replace it, but
    // changes nothing after "add:". The row with "sub:" before two words joined by "&" expects
    // both selected sounds to stay.
    const Step steps[] = {
        { inName("piano"), { "piano_soft_c3", "piano_loud_c3", "piano_soft_d3" } },
        { inName("organ"), { "organ_soft_c3" } },
        { "add:" + inName("piano_loud"), { "organ_soft_c3", "piano_loud_c3" } },
        { "sub:" + inName("organ"), { "piano_loud_c3" } },
        { inName("soft") + "&" + inName("c3"), { "piano_soft_c3", "organ_soft_c3" } },
        { "sub:" + inName("soft") + "&" + inName("c3"), { "piano_soft_c3", "organ_soft_c3" } },
        { "add:" + inName("loud") + "&" + inName("d3"), { "piano_soft_c3", "organ_soft_c3", "Organ_loud_d3" } },
        { "add:(unclosed", { "piano_soft_c3", "organ_soft_c3", "Organ_loud_d3" } },
        { "(unclosed", {} },
        { inName("[Oo]rgan"), { "organ_soft_c3", "Organ_loud_d3" } },
        // ".*" takes every sound without reading its name, in every form.
        { "sub:.*", {} },
        { "add:" + inName("organ_soft"), { "organ_soft_c3" } },
        { "add:.*", { "organ_soft_c3", "piano_soft_c3", "piano_loud_c3", "piano_soft_d3", "Organ_loud_d3" } },
        { ".*&" + inName("d3"), { "piano_soft_d3", "Organ_loud_d3" } },
    };

    for (const auto& step : steps)
    {
        object.selectSounds(step.pattern);
        EXPECT_EQ(NamedZonesRig::namesOf(object.getScriptSelection()), step.expected) << step.pattern;
        EXPECT_EQ(object.getNumSelectedSounds(), step.expected.size()) << step.pattern;
    }

    EXPECT_TRUE(errors.get().isEmpty()) << "bad expressions end quietly";

    // A temporary selection leaves the script selection alone.
    const auto all = object.createSelection(".*");
    ASSERT_TRUE(all.isArray());
    EXPECT_EQ(all.size(), 5);
    // The two sounds are those left by the last row of the table, piano_soft_d3 and Organ_loud_d3.
    EXPECT_EQ(object.getNumSelectedSounds(), 2);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(soundAt(all, i)->getSound(), rig.sampler->getZone(i)) << "sampler order";
}

// Runs the pattern forms through createSelection(), which returns a list of its own. With nothing
// to start from, "add:" gives the same as the plain pattern and "sub:" gives an empty list.
TEST(SamplerSelections, NewSelectionsStartFromNothingInEveryPatternForm)
{
    NamedZonesRig rig;
    auto& object = *rig.samplerObject();
    RecordingErrorSink errors;

    // The script selection holds something throughout: a new selection never starts from it.
    object.selectSounds(inName("organ_soft"));

    struct Case
    {
        juce::String pattern;
        juce::StringArray expected;
    };

    // Here "add:.*" lists the sounds in plain sampler order. On a script selection that already
    // held organ_soft_c3, the same pattern would put that sound first.
    const Case cases[] = {
        { inName("piano"), { "piano_soft_c3", "piano_loud_c3", "piano_soft_d3" } },
        { "add:" + inName("organ"), { "organ_soft_c3" } },
        { "sub:" + inName("piano"), {} },
        { "sub:.*", {} },
        { inName("soft") + "&" + inName("c3"), { "piano_soft_c3", "organ_soft_c3" } },
        { "add:" + inName("loud") + "&" + inName("d3"), { "Organ_loud_d3" } },
        { "(unclosed", {} },
        { "add:(unclosed", {} },
        { "add:.*", { "piano_soft_c3", "piano_loud_c3", "piano_soft_d3", "organ_soft_c3", "Organ_loud_d3" } },
        { ".*", { "piano_soft_c3", "piano_loud_c3", "piano_soft_d3", "organ_soft_c3", "Organ_loud_d3" } },
    };

    for (const auto& c : cases)
    {
        const auto list = object.createSelection(c.pattern);
        ASSERT_TRUE(list.isArray()) << c.pattern;

        juce::StringArray names;

        for (int i = 0; i < list.size(); ++i)
        {
            auto* sound = soundAt(list, i);
            // Ends the test on a wrong element, because the next line reads through the pointer.
            ASSERT_NE(sound, nullptr) << c.pattern;
            names.add(NamedZonesRig::nameOf(*sound->getSound()));
        }

        EXPECT_EQ(names, c.expected) << c.pattern;
        // Checked after every pattern, so a form that wrote to the script selection is named in
        // the failure text.
        EXPECT_EQ(NamedZonesRig::namesOf(object.getScriptSelection()), juce::StringArray { "organ_soft_c3" }) << c.pattern;
    }

    EXPECT_TRUE(errors.get().isEmpty()) << "bad expressions end quietly";
}

TEST(SamplerSelections, ASelectionKeepsItsSoundsWhenTheMapIsReplaced)
{
    NamedZonesRig rig;
    auto& object = *rig.samplerObject();
    RecordingErrorSink errors;
    const auto held = object.createSelection(".*");
    ASSERT_EQ(held.size(), 5);
    // Scripts address a property by its position in this list, so get() and set() below take the
    // position and not the identifier.
    const int start = ScriptingApi::Sampler::getScriptPropertyIds().indexOf(SamplePropertyIds::SampleStart);

    // The new map reuses the file of the old first zone. Sound 3 is examined below because its
    // name, organ_soft_c3, can't be mistaken for the one zone now loaded.
    rig.sampler->loadSampleMapFromTree(makeMap({ { "piano_soft_c3.wav", 60, 60, 0, 127, 1, 60 } }));
    ASSERT_EQ(rig.sampler->getNumZones(), 1);

    // The objects still answer for the sounds that left the map; the new zone is another sound.
    auto* old = soundAt(held, 3);
    ASSERT_TRUE(old->objectExists());
    EXPECT_EQ(NamedZonesRig::nameOf(*old->getSound()), "organ_soft_c3");
    // Writes to a sound that is no longer in the map. The old object must read 123 back while the
    // new zone's start stays at 0.
    old->set(start, 123);
    EXPECT_EQ((int) old->get(start), 123);
    EXPECT_NE(old->getSound(), rig.sampler->getZone(0));
    EXPECT_EQ((int) rig.sampler->getZone(0)->getSampleProperty(SamplePropertyIds::SampleStart), 0);
    EXPECT_EQ(object.createSelection(".*").size(), 1);
    EXPECT_TRUE(errors.get().isEmpty());
}

// Walks through each way to obtain a list of sounds and checks that its objects name the script
// processor that made them. Owner and sampler also have to carry over to a duplicate.
TEST(SamplerSelections, EverySoundOfEverySelectionFormAnswersItsOwnerAndReachesItsSampler)
{
    NamedZonesRig rig;
    auto& object = *rig.samplerObject();
    object.selectSounds(".*");

    // The bare words in "add:piano&soft" may also match a folder in the path, so the number of
    // sounds it finds is not checked. Index -1 stands for every sound, and { 4, 0 } picks two by
    // index.
    const juce::var lists[] = { object.createSelection(".*"), object.createSelection("add:piano&soft"),
                                object.createSelectionFromIndexes(-1), object.createSelectionFromIndexes(juce::Array<juce::var> { 4, 0 }),
                                object.createListFromScriptSelection() };

    for (const auto& list : lists)
    {
        // Without this an empty list would skip the inner loop and pass unnoticed.
        ASSERT_GT(list.size(), 0);

        for (int i = 0; i < list.size(); ++i)
        {
            auto* sound = soundAt(list, i);
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->getScriptProcessor(), rig.processor) << i;
        }
    }

    // The copy a sound makes shares its origin: same owner, and it is a zone of the same sampler.
    auto copy = soundAt(lists[0], 1)->duplicateSample();
    auto* copied = dynamic_cast<SoundObject*>(copy.getObject());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getScriptProcessor(), rig.processor);
    // The five loaded zones and the duplicate make six.
    EXPECT_EQ(lockedNumZones(*rig.sampler), 6);

    // A sound made alone without an owner answers none.
    juce::ReferenceCountedObjectPtr<SoundObject> alone(new SoundObject(nullptr, rig.sampler, rig.sampler->getZone(0)));
    EXPECT_EQ(alone->getScriptProcessor(), nullptr);
}

TEST(SamplerSelections, SelectionsMadeInTheStorageOfDroppedArraysHoldEachOfTheirSounds)
{
    // A large array the script lets go lends its storage to the next selection: every round's
    // selection must hold its own sounds in map order, and the dropped values nothing.
    SamplerMapRig rig;
    // Gives 64 zones on the keys 60 to 123, which stay inside the MIDI range. Each has a key of
    // its own, so LoKey identifies the sound.
    rig.loadTestMap(64);
    // Setting filler and s to 0 drops the script's references to both arrays before the next
    // selection is made. The filler grows from 300 to 303 entries over the four rounds, so the
    // sizes differ each time. Only the keys are kept, as plain numbers.
    const auto script = R"(
        var rounds = [];

        for (round = 0; round < 4; round++)
        {
            var filler = [];

            for (i = 0; i < 300 + round; i++)
                filler.push("x" + i);

            filler = 0;
            var s = Sampler.createSelection(".*");
            var keys = [];

            for (i = 0; i < s.length; i++)
                keys.push(s[i].get(Sampler.LoKey));

            rounds.push(keys);
            s = 0;
        }
    )";
    const auto r = rig.compile(script);
    ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();

    const auto rounds = rig.get("rounds");
    ASSERT_EQ(rounds.size(), 4);

    for (int round = 0; round < 4; ++round)
    {
        const auto keys = rounds[round];
        ASSERT_EQ(keys.size(), 64) << round;

        // Sound 5 must report key 65 in all four rounds. A leftover "x5" from the filler, a gap or
        // a swapped sound would give another number.
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ((int) keys[i], 60 + i) << "round " << round << ", sound " << i;
    }
}

// Runs the usual script loop over a selection with values that are out of range on purpose, then
// checks the result through the script and on the zones themselves.
TEST(SamplerSelections, TheMainRoadSetsStartEndAndLoopOfEverySoundWithTheZonesClamps)
{
    NamedZonesRig rig;
    // The order of the writes matters. SampleEnd 1000000 is cut to the 4000 samples of the file,
    // and SampleStart becomes 100. LoopEnd 999999 is then cut to the sample end, 4000, and
    // LoopStart 50 is raised to the sample start, 100. Writing LoopStart before SampleStart would
    // test a different case.
    const auto script = R"(
        const var sounds = Sampler.createSelection(".*");
        var count = sounds.length;
        for (i = 0; i < sounds.length; i++)
        {
            sounds[i].set(Sampler.SampleEnd, 1000000);
            sounds[i].set(Sampler.SampleStart, 100);
            sounds[i].set(Sampler.LoopEnabled, 1);
            sounds[i].set(Sampler.LoopEnd, 999999);
            sounds[i].set(Sampler.LoopStart, 50);
        }
        var first = sounds[0];
        var start = first.get(Sampler.SampleStart);
        var end = first.get(Sampler.SampleEnd);
        var loopStart = first.get(Sampler.LoopStart);
        var loopEnd = first["LoopEnd"];
        var loopOn = first.get(Sampler.LoopEnabled);
        var range = first.getRange(Sampler.LoopEnd);
        var file = first.get(Sampler.FileName);
        var index = sounds[3].get(0);
        var outside = first.get(23);
        var same = first.refersToSameSample(Sampler.createSelection(".*")[0]);
        var notSame = first.refersToSameSample(5);
        var custom = first.getCustomProperties() == first.getCustomProperties();
    )";
    const auto r = rig.compile(script);
    ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();

    EXPECT_EQ((int) rig.get("count"), 5);
    EXPECT_EQ((int) rig.get("start"), 100);
    EXPECT_EQ((int) rig.get("end"), 4000) << "clamped to the file length";
    EXPECT_EQ((int) rig.get("loopStart"), 100) << "not before the sample start";
    EXPECT_EQ((int) rig.get("loopEnd"), 4000) << "not past the sample end";
    EXPECT_EQ((int) rig.get("loopOn"), 1);
    // The range is read after the writes, so it reflects the moved start and not the full file,
    // which would begin at 0.
    EXPECT_EQ(juce::JSON::toString(rig.get("range"), true), "[100, 4000]");
    EXPECT_TRUE(rig.get("file").toString().endsWith("piano_soft_c3.wav"));
    // Property 0 is the sound's index in the sampler, so the fourth sound answers 3.
    EXPECT_EQ((int) rig.get("index"), 3);
    // A property index outside the table reads as 0 here and does not stop the script.
    EXPECT_EQ((int) rig.get("outside"), 0);
    EXPECT_TRUE((bool) rig.get("same"));
    EXPECT_FALSE((bool) rig.get("notSame"));
    EXPECT_TRUE((bool) rig.get("custom"));

    // Reads the zones directly, which shows that the script objects wrote to the sampler's own
    // sounds and not to copies.
    for (int i = 0; i < 5; ++i)
    {
        auto* zone = rig.sampler->getZone(i);
        EXPECT_EQ((int) zone->getSampleProperty(SamplePropertyIds::SampleStart), 100);
        EXPECT_EQ((int) zone->getSampleProperty(SamplePropertyIds::LoopEnd), 4000);
        EXPECT_TRUE((bool) zone->getSampleProperty(SamplePropertyIds::LoopEnabled));
    }
}

// Covers access by index: first lists made from sampler indexes, then functions that count within
// the current script selection, and last writes to many sounds at once.
TEST(SamplerSelections, IndexedSelectionsAndTheScriptSelectionReadAndWriteTheirSounds)
{
    NamedZonesRig rig;
    auto& object = *rig.samplerObject();
    RecordingErrorSink errors;

    EXPECT_EQ(object.createSelectionFromIndexes(-1).size(), 5);
    // The list keeps one element per requested index, so 99 still takes a place. That element has
    // no sound: reading from it gives void and reports an error.
    const auto pair = object.createSelectionFromIndexes(juce::Array<juce::var> { 0, 99 });
    ASSERT_EQ(pair.size(), 2);
    EXPECT_TRUE(soundAt(pair, 0)->objectExists());
    EXPECT_FALSE(soundAt(pair, 1)->objectExists()) << "an index past the sounds gives an object without one";
    EXPECT_TRUE(soundAt(pair, 1)->get(2).isVoid());
    EXPECT_TRUE(errors.contains("Sound does not exist"));
    // var::size() is also 0 for a value that is not an array, so this shows only that no sounds
    // come back.
    EXPECT_EQ(object.createSelectionFromIndexes("text").size(), 0);

    // Property functions read the script selection, not the sampler's order.
    object.selectSounds(inName("organ"));
    // The argument order differs between the two functions: the getter takes the property first
    // and then the sound, the setter below takes the sound first and then the property. Property 2
    // is Root, and sound 0 is the first in the selection.
    EXPECT_EQ((int) object.getSoundProperty(2, 0), 63) << "the root of organ_soft_c3, the sampler's fourth sound";
    object.setSoundProperty(0, 2, 40);
    EXPECT_EQ((int) rig.sampler->getZone(3)->getSampleProperty(SamplePropertyIds::Root), 40);

    errors.clear();
    // The selection holds one sound, because "organ" does not match the capital in Organ_loud_d3.
    // Index 1 is therefore past its end although the sampler has five sounds.
    EXPECT_TRUE(object.getSoundProperty(2, 1).isVoid());
    EXPECT_TRUE(errors.contains("no sound with index 1"));

    // An index outside the table writes nothing, not even a nameless attribute.
    errors.clear();
    object.selectSounds(".*");
    object.setSoundPropertyForSelection(30, 5);
    object.setSoundPropertyForAllSamples(-1, 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto tree = rig.sampler->getZone(i)->getData();

        for (int p = 0; p < tree.getNumProperties(); ++p)
            EXPECT_TRUE(tree.getPropertyName(p).isValid());
    }

    // One report for each of the two calls, although each call addresses five sounds.
    EXPECT_EQ(errors.count("no sample property with index"), 2);

    // All five sounds are still selected, so the selection call and the all-samples call must both
    // reach every zone.
    object.setSoundPropertyForSelection(3, 70); // HiKey
    object.setSoundPropertyForAllSamples(6, 100); // HiVel

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ((int) rig.sampler->getZone(i)->getSampleProperty(SamplePropertyIds::HiKey), 70);
        EXPECT_EQ((int) rig.sampler->getZone(i)->getSampleProperty(SamplePropertyIds::HiVel), 100);
    }
}

// Reads a sound's audio and copies it twice: once where the copy must succeed, and once where the
// voices can't fall silent and the call has to give up.
TEST(SamplerSelections, ASoundReadsItsAudioAndDuplicatesWithinABoundedWait)
{
    NamedZonesRig rig;
    auto& object = *rig.samplerObject();
    auto list = object.createSelection(inName("piano_soft_c3"));
    ASSERT_EQ(list.size(), 1);

    const auto buffers = soundAt(list, 0)->loadIntoBufferArray();
    ASSERT_EQ(buffers.size(), 1) << "one mono mic position";
    auto* b = VariantBufferHelpers::getBuffer(buffers[0]);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getSize(), 4000);
    EXPECT_NEAR(b->getReadPointer()[100], 0.25f, 1.0e-3);
    EXPECT_EQ((double) soundAt(list, 0)->getSampleRate(), 44100.0);

    const auto copy = soundAt(list, 0)->duplicateSample();
    auto* copyObject = dynamic_cast<SoundObject*>(copy.getObject());
    ASSERT_NE(copyObject, nullptr);
    EXPECT_EQ(lockedNumZones(*rig.sampler), 6);
    // The copy is appended, so it is the zone at index 5 and the indexes of the first five don't
    // move. It keeps the root of its source, 60.
    EXPECT_EQ(copyObject->getSound(), rig.sampler->getZone(5));
    EXPECT_EQ((int) copyObject->get(2), 60);

    // Without audio callbacks the voices never report silence: the wait ends, nothing changes.
    auto& ksh = rig.mc.getKillStateHandler();
    // One pass of the kill state handling on a thread of its own leaves the handler active with no
    // further callbacks to come. The thread also removes itself as audio thread, which has to
    // happen on that same thread. The successful copy above must come before this.
    std::thread([&ksh] {
        ksh.handleKillState();
        ksh.removeCurrentThreadAsAudioThread();
    }).join();
    ASSERT_TRUE(ksh.isActive());

    RecordingErrorSink errors;
    const auto started = juce::Time::getMillisecondCounter();
    const auto none = soundAt(list, 0)->duplicateSample();

    EXPECT_EQ(none.getObject(), nullptr);
    // The unsigned difference stays right even if the millisecond counter wraps between the two
    // readings.
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 5000u);
    EXPECT_EQ(lockedNumZones(*rig.sampler), 6);
    EXPECT_TRUE(errors.contains("duplicateSample()"));
}

// Sends unusable data first and checks that the file on disk keeps its size and time, then
// replaces it with a shorter recording.
TEST(SamplerSelections, ReplacingTheAudioChecksEveryBufferBeforeWritingAndWritesThroughATemporaryFile)
{
    NamedZonesRig rig;
    auto list = rig.samplerObject()->createSelection(inName("piano_loud_c3"));
    auto* sound = soundAt(list, 0);
    const auto file = rig.mc.samples().getChildFile("piano_loud_c3.wav");
    const auto before = file.getLastModificationTime();
    const auto sizeBefore = file.getSize();
    RecordingErrorSink errors;

    juce::var shortBuffer(new juce::VariantBuffer(100));
    juce::var longBuffer(new juce::VariantBuffer(200));

    struct Case
    {
        juce::var data;
        const char* report;
    };

    // Each row reaches a later check than the one before. A plain number is no array, and two
    // buffers don't fit a mono sound. The last row has the right number of channels, one, so its
    // content is looked at and found to be no buffer.
    const Case cases[] = { { juce::var(5), "You need to pass in an array of buffers." },
                           { juce::Array<juce::var> { shortBuffer, longBuffer }, "Channel amount doesn't match." },
                           { juce::Array<juce::var> { juce::var(3) }, "Invalid channel data at index 0" } };

    for (const auto& c : cases)
    {
        // Cleared for each case, so a report from an earlier row can't satisfy the check.
        errors.clear();
        EXPECT_FALSE(sound->replaceAudioFile(c.data));
        EXPECT_TRUE(errors.contains(c.report)) << c.report;
        EXPECT_EQ(file.getSize(), sizeBefore);
    }

    EXPECT_EQ(file.getLastModificationTime(), before);

    // The buffer is filled through the raw pointer first; the var created in the call below then
    // takes shared ownership of it.
    auto* data = new juce::VariantBuffer(500);
    juce::FloatVectorOperations::fill(data->getWritePointer(), 0.5f, 500);
    ASSERT_TRUE(sound->replaceAudioFile(juce::Array<juce::var> { juce::var(data) }));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Opens the file afresh, so the length comes from the disk: 500 samples in place of the
    // earlier 4000.
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, 500);
}

// Four zones share key 60 and differ only in their group, 1 to 4. The calls build on each other:
// the active group can be set only after round robin is disabled, and the map is refreshed before
// groups are counted for a note.
TEST(SamplerGroups, RoundRobinFunctionsFollowTheirTable)
{
    SamplerMapRig rig;
    std::vector<ZoneSpec> zones { { rig.names[0], 60, 60, 0, 127, 1 }, { rig.names[1], 60, 60, 0, 127, 2 },
                                  { rig.names[2], 60, 60, 0, 127, 3 }, { rig.names[3], 60, 60, 0, 127, 4 } };
    rig.sampler->loadSampleMapFromTree(makeMap(zones));
    ASSERT_EQ(rig.sampler->getRRGroupAmount(), 4);
    auto& object = *rig.samplerObject();
    RecordingErrorSink errors;

    object.setActiveGroup(2);
    EXPECT_TRUE(errors.contains("Round Robin is not disabled."));
    EXPECT_EQ(object.getRRGroupsForMessage(60, 64), 0);

    object.enableRoundRobin(false);
    object.setActiveGroup(2);
    EXPECT_EQ(object.getActiveRRGroup(), 2);
    errors.clear();
    object.setActiveGroup(5);
    // The rejected index 5 leaves group 2 active.
    EXPECT_EQ(object.getActiveRRGroup(), 2);
    EXPECT_TRUE(errors.contains("5 is not a valid group index."));

    object.refreshRRMap();
    // A mapped note gives its number of groups, an unmapped one gives 0, and a note outside 0 to
    // 127 gives -1.
    EXPECT_EQ(object.getRRGroupsForMessage(60, 64), 4);
    EXPECT_EQ(object.getRRGroupsForMessage(61, 64), 0);
    EXPECT_EQ(object.getRRGroupsForMessage(128, 64), -1);
    EXPECT_EQ(object.getRRGroupsForMessage(-1, 64), -1);
    EXPECT_TRUE(object.isNoteNumberMapped(60));
    EXPECT_FALSE(object.isNoteNumberMapped(61));

    // Group gains: the active group's gain is what the sampler plays.
    const std::pair<int, float> gains[] = { { -6, 0.501187f }, { -100, 0.0f }, { -200, 0.0f }, { 0, 1.0f } };

    object.setActiveGroup(1);

    for (const auto& [db, gain] : gains)
    {
        object.setRRGroupVolume(1, db);
        // -6 dB is 10^(-6/20), about 0.501187. By the same formula -100 dB would be 0.00001, which
        // is more than the tolerance of 0.000001 away from 0, so the test does require true
        // silence there.
        EXPECT_NEAR(rig.sampler->getGroupGain(), gain, 1.0e-6) << db;
    }

    {
        // Fractions of a decibel are dropped before the gain is computed.
        auto r = rig.compile("Sampler.enableRoundRobin(false); Sampler.setActiveGroup(1); Sampler.setRRGroupVolume(1, -6.9);");
        // -6.9 must act as -6 and give 0.501187. Without the cut the gain would be about 0.452,
        // and rounding to -7 would give about 0.447.
        ASSERT_TRUE(r.r.wasOk());
        EXPECT_NEAR(rig.sampler->getGroupGain(), 0.501187f, 1.0e-6);
    }

    // A rejected multi-group index changes no flag (the compilation made a new object).
    auto& fresh = *rig.samplerObject();
    // Switches every group off, so the counts below start from 0.
    fresh.setMultiGroupIndex(-1, false);
    EXPECT_EQ(rig.sampler->getMultiGroupCount(), 0);
    errors.clear();
    fresh.setMultiGroupIndex(9, true);
    fresh.setMultiGroupIndex(-300, true);
    // A bad entry does not discard the rest of its array: 400 is reported, while 2 and 3 are
    // switched on. With 9 and -300 that makes three reports and two active groups.
    fresh.setMultiGroupIndex(juce::Array<juce::var> { 2, 400, 3 }, true);
    EXPECT_EQ(rig.sampler->getMultiGroupCount(), 2);
    EXPECT_EQ(errors.count("is not a valid group index."), 3);
    fresh.setMultiGroupIndex(-1, true);
    EXPECT_EQ(rig.sampler->getMultiGroupCount(), 256);
    fresh.setMultiGroupIndex(juce::Array<juce::var> { 1, 2 }, false);
    // 256 active groups less the two switched off.
    EXPECT_EQ(rig.sampler->getMultiGroupCount(), 254);
}

TEST(SamplerGroups, AttributesAndTimeStretchSettingsReachTheSampler)
{
    SamplerMapRig rig;
    auto& object = *rig.samplerObject();

    EXPECT_EQ(object.getNumAttributes(), rig.sampler->getNumParameters());
    const auto index = object.getAttributeIndex("RRGroupAmount");
    EXPECT_EQ(index, ModulatorSampler::RRGroupAmount);
    EXPECT_EQ(object.getAttributeId(index), "RRGroupAmount");
    object.setAttribute(index, 3.0);
    EXPECT_EQ((double) object.getAttribute(index), 3.0);
    EXPECT_EQ(rig.sampler->getRRGroupAmount(), 3);

    // The stored ratio is limited to 0.0625 at the bottom and 2 at the top. All these values are
    // exact in binary, so they can be compared for equality.
    const std::pair<double, double> ratios[] = { { 4.0, 2.0 }, { 0.0, 0.0625 }, { 0.5, 0.5 } };

    for (const auto& [given, stored] : ratios)
    {
        object.setTimestretchRatio(given);
        EXPECT_EQ(rig.sampler->getStoredTimestretchRatio(), stored) << given;
    }

    auto* options = new juce::DynamicObject();
    // The var holds a reference to the object from here on, so the raw pointer stays usable for
    // setting the property.
    const juce::var optionsObject(options);
    options->setProperty("Mode", "TempoSynced");
    object.setTimestretchOptions(optionsObject);

    const auto json = object.getTimestretchOptions();
    // Only Mode was given, so the other fields show their defaults. The comparison is on text and
    // therefore also fixes the order of the properties.
    EXPECT_EQ(juce::JSON::toString(json, true), R"({"Tonality": 0.0, "SkipLatency": false, "Mode": "TempoSynced", "NumQuarters": 0.0, "PreferredEngine": ""})");
    EXPECT_EQ(rig.sampler->getTimestretchOptions().mode, 3);

    object.setTimestretchOptions(5);
    EXPECT_EQ(rig.sampler->getTimestretchOptions().mode, 0) << "a value that is no object gives the defaults";
}

TEST(SamplerSelections, SelectionsMadeAfterOthersWereDroppedAreNewObjectsOfTheirOwn)
{
    // The memory of dropped sound objects goes to the next ones: nothing of the old objects
    // may show through, whichever thread makes or drops them.
    NamedZonesRig rig;
    // The start of 10 is stored in the zone and has to survive the dropped object. The mark lives
    // in the custom properties of one script object and must be gone in every later selection.
    const auto script = R"(
        var first = Sampler.createSelection(".*");
        first[0].getCustomProperties().mark = 1;
        first[0].set(Sampler.SampleStart, 10);
        first = 0;
        var starts = [];
        var marks = [];
        for (round = 0; round < 20; round++)
        {
            var s = Sampler.createSelection(".*");
            starts.push(s[round % 5].get(Sampler.SampleStart));
            marks.push(isDefined(s[0].getCustomProperties().mark));
        }
    )";
    const auto r = rig.compile(script);
    ASSERT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();

    const auto starts = rig.get("starts");
    const auto marks = rig.get("marks");
    ASSERT_EQ(starts.size(), 20);

    for (int i = 0; i < 20; ++i)
    {
        // Round i reads sound i % 5, so the changed first sound turns up in rounds 0, 5, 10 and
        // 15.
        EXPECT_EQ((int) starts[i], i % 5 == 0 ? 10 : 0) << i;
        EXPECT_FALSE((bool) marks[i]) << "custom properties of an earlier object, round " << i;
    }

    // Two threads making and dropping objects of the same sounds at once.
    auto* sampler = rig.sampler;
    // Atomic because both threads count into it.
    std::atomic<int> wrong { 0 };

    const auto churn = [&](int zone) {
        auto* sound = sampler->getZone(zone);

        for (int i = 0; i < 2000; ++i)
        {
            juce::ReferenceCountedObjectPtr<SoundObject> a(new SoundObject(nullptr, sampler, sound));
            // Both objects are alive at the same time, so they must have different addresses. Both
            // are released at the end of each pass, ready for their memory to be used again.
            juce::ReferenceCountedObjectPtr<SoundObject> b(new SoundObject(nullptr, sampler, sound));

            if (a.get() == b.get() || a->getSound() != sound || b->getSound() != sound || ! a->getCustomProperties().isObject())
                ++wrong;
        }
    };

    std::thread one([&] { churn(1); });
    std::thread two([&] { churn(2); });
    // Both threads must end before the count is read and before the locals they captured by
    // reference go out of scope.
    one.join();
    two.join();
    EXPECT_EQ(wrong.load(), 0);
}
