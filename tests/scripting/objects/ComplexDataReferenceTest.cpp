/*
 * Checks the script-side references to tables, slider packs, audio files and ring buffers against
 * the data objects behind them. A rig compiles a small script and owns a holder; each test binds
 * references to slots of a holder, changes data through the reference and reads it back through
 * the reference or the underlying object. Content and display callbacks are queued, so a test has
 * to pump with waitFor before it looks at the script's lists. Rejected input is observed through
 * an error sink, which has to exist before the call that reports.
 */
#include "../processor/ScriptProcessorRig.h"

#include "modules/core/ProcessorWithExternalData.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/objects/ComplexDataReferences.h"
#include "toolkit/buffers/VariantBuffer.h"

using namespace mivo;
using namespace mivo::test;
using namespace mivo::ScriptingObjects;

namespace
{
/** A module's data slots, created on first use with the engine's updater. */
struct DataHolder : public ProcessorWithDynamicExternalData
{
    explicit DataHolder(MainController* mc) : ProcessorWithDynamicExternalData(mc) {}
};

/** A script whose callbacks record what they were called with, and a holder with data. */
struct DataRig : public ScriptRig
{
    // The script keeps one list per callback, so a test can tell content calls from display calls
    // by polling the array sizes. EXPECT is used here because the fatal ASSERT macros can't be
    // used in a constructor.
    DataRig()
    {
        const auto r = compile(scriptText("var content = []; var display = [];"
                                          "function onContent(v) { content.push(v); }"
                                          "function onDisplay(v) { display.push(v); }"));
        EXPECT_TRUE(r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var function(const juce::String& name) const { return get(name); }

    int numCalls(const juce::String& list) const { return get(list).size(); }

    /** Waits until the queued callbacks have delivered n calls to the list. */
    bool waitFor(const juce::String& list, int n) { return pumpUntil([&] { return numCalls(list) >= n; }, 5000); }

    // Built after the ScriptRig base, which supplies mc, and destroyed before it.
    DataHolder holder { &mc };
};

// Binds a new reference to slot index of the rig's holder. The returned pointer shares ownership,
// so the reference lives at least as long as the caller's variable.
template <typename T>
juce::ReferenceCountedObjectPtr<T> make(DataRig& rig, int index = 0)
{
    return new T(rig.processor, index, &rig.holder);
}

juce::var points(std::initializer_list<juce::var> list)
{
    return juce::Array<juce::var>(list);
}

juce::var point(double x, double y, double c)
{
    return juce::Array<juce::var> { x, y, c };
}

juce::var pair(double x, double y)
{
    return juce::Array<juce::var> { x, y };
}
} // namespace

TEST(ComplexDataReferences, ATableReferenceReplacesPointsByItsRulesAndLinksToAnotherTable)
{
    DataRig rig;
    auto table = make<ScriptTableData>(rig);
    ASSERT_TRUE(table->objectExists());
    EXPECT_EQ(table->getNameText(), "ScriptTable");
    RecordingErrorSink errors;

    struct Case
    {
        juce::var input;
        juce::String stored; // the JSON of getTablePointsAsArray after the call
        const char* report;
    };

    // Taken before the first change, as the later reset() is compared with it.
    const auto defaults = juce::JSON::toString(table->getTablePointsAsArray(), true);
    // The rows run in order on one table. Row one moves the outer x values from 0.2 and 0.7 to 0
    // and 1. Row two has too few points, and the curve of row one remains. Row three reports the
    // two-element point but still stores it, with y limited from 2.0 to 1.0 and a third value of
    // 0. Row four drops the entries that aren't arrays. A null report means that no message is
    // checked, not that none may appear.
    const Case cases[] = {
        { points({ point(0.2, 0.0, 0.5), point(0.7, 1.0, 0.5) }), "[[0.0, 0.0, 0.5], [1.0, 1.0, 0.5]]", nullptr },
        { points({ pair(0.5, 2.0) }), "[[0.0, 0.0, 0.5], [1.0, 1.0, 0.5]]", "You need at least 2 table points" },
        { points({ point(0, 0, 0.5), pair(0.5, 2.0), point(1, 1, 0.5) }), "[[0.0, 0.0, 0.5], [0.5, 1.0, 0.0], [1.0, 1.0, 0.5]]",
          "Illegal table point array (must be 3 elements)" },
        { points({ 1, point(0, 0, 0.5), "x", point(1, 1, 0.5) }), "[[0.0, 0.0, 0.5], [1.0, 1.0, 0.5]]", nullptr },
        { juce::var(5), "[[0.0, 0.0, 0.5], [1.0, 1.0, 0.5]]", nullptr },
    };

    for (const auto& c : cases)
    {
        // Without this, a message from an earlier row could satisfy the check of a later one.
        errors.clear();
        table->setTablePointsFromArray(c.input);
        EXPECT_EQ(juce::JSON::toString(table->getTablePointsAsArray(), true), c.stored) << juce::JSON::toString(c.input, true);

        if (c.report != nullptr)
            EXPECT_TRUE(errors.contains(c.report)) << c.report;
    }

    // The first point keeps x at 0 although 0.5 is passed; y changes. The long decimal below is
    // the float 0.3f widened to double.
    table->setTablePoint(0, 0.5f, 0.3f, 0.5f);
    EXPECT_EQ(juce::JSON::toString(table->getTablePointsAsArray()[0], true), "[0.0, 0.300000011920929, 0.5]");

    table->reset();
    EXPECT_EQ(juce::JSON::toString(table->getTablePointsAsArray(), true), defaults);
    EXPECT_NEAR(table->getTableValueNormalised(1.0), 1.0, 1.0e-6);

    // Links: "Not a data object", "Type mismatch", then a real link shares the curve.
    auto pack = make<ScriptSliderPackData>(rig);
    // The sink is cleared once for both calls, so the two messages must both be in it afterwards.
    errors.clear();
    table->linkTo(42);
    table->linkTo(juce::var(pack.get()));
    EXPECT_TRUE(errors.contains("Not a data object"));
    EXPECT_TRUE(errors.contains("Type mismatch"));

    auto other = make<ScriptTableData>(rig, 1);
    // Set while the table still uses its own data: the callback has to follow the reference to the
    // linked table for the wait below to succeed.
    table->setContentCallback(rig.function("onContent"));
    table->linkTo(juce::var(other.get()));
    EXPECT_EQ(table->getDataObject(), other->getDataObject());

    other->setTablePointsFromArray(points({ point(0, 0.25, 0.5), point(1, 0.75, 0.5) }));
    ASSERT_TRUE(rig.waitFor("content", 1)) << "a change through the other reference reaches this one's callback";
    EXPECT_EQ(juce::JSON::toString(table->getTablePointsAsArray(), true), "[[0.0, 0.25, 0.5], [1.0, 0.75, 0.5]]");
}

TEST(ComplexDataReferences, ASliderPackChangeCallsTheContentAndThenTheDisplayCallback)
{
    DataRig rig;
    auto pack = make<ScriptSliderPackData>(rig);
    pack->setContentCallback(rig.function("onContent"));
    pack->setDisplayCallback(rig.function("onDisplay"));
    // A value that isn't a function leaves the earlier callback in place.
    pack->setContentCallback(5);

    pack->setValue(3, 0.5f);
    ASSERT_TRUE(rig.waitFor("content", 1));
    ASSERT_TRUE(rig.waitFor("display", 1));
    EXPECT_EQ((int) rig.get("content")[0], 3) << "the changed index, through the callback kept after setContentCallback(5)";
    EXPECT_EQ((double) pack->getValue(3), 0.5);

    auto* data = dynamic_cast<SliderPackData*>(pack->getDataObject());
    // The upper limit lies below the lower one. juce::Range raises the end to the start, which
    // gives the empty range 1.0..1.0, while the step size is taken as passed.
    pack->setRange(1.0, 0.0, 0.1);
    EXPECT_EQ(data->getRange(), juce::Range<double>(1.0, 1.0));
    EXPECT_EQ(data->getStepSize(), 0.1);

    // Every slider gets its own value, so a mixed-up index would show. Multiples of 1/32 are exact
    // in float, which allows comparison without a tolerance.
    pack->setNumSliders(32);

    for (int i = 0; i < 32; ++i)
        pack->setValue(i, (float) i / 32.0f);

    // Preallocated values survive a shrink and come back; a length below the count bounds it.
    pack->setUsePreallocatedLength(64);
    // Sliders 8 to 31 disappear here and return with the next call. The loop starts at 8 because
    // the lower ones were never removed.
    pack->setNumSliders(8);
    pack->setNumSliders(32);
    ASSERT_EQ(pack->getNumSliders(), 32);

    for (int i = 8; i < 32; ++i)
        EXPECT_EQ((float) pack->getValue(i), (float) i / 32.0f) << i;

    // A request for 100 is cut to the 64 preallocated sliders, and a request for 0 changes
    // nothing.
    pack->setNumSliders(100);
    EXPECT_EQ(pack->getNumSliders(), 64) << "never past the preallocated length";
    pack->setNumSliders(0);
    EXPECT_EQ(pack->getNumSliders(), 64);
    EXPECT_EQ(pack->getValue(1000), 1.0) << "past the end reads the default value";
    EXPECT_EQ(pack->getValue(-1), 1.0);
    // Shortening the preallocated length lowers the count at once, from 64 to 8, without a call to
    // setNumSliders.
    pack->setUsePreallocatedLength(8);
    EXPECT_EQ(pack->getNumSliders(), 8);
}

TEST(ComplexDataReferences, AnAudioFileRangeIsClampedToTheCurrentRangeAndContentOutlivesAReload)
{
    DataRig rig;
    auto file = make<ScriptAudioFile>(rig);
    auto* buffer = dynamic_cast<MultiChannelAudioBuffer*>(file->getDataObject());
    ASSERT_NE(buffer, nullptr);

    juce::AudioSampleBuffer audio(2, 1000);

    // The left channel is a ramp, so a sample's value tells its position: 0.1 is sample 100. The
    // right channel is constant.
    for (int i = 0; i < 1000; ++i)
    {
        audio.setSample(0, i, (float) i / 1000.0f);
        audio.setSample(1, i, -0.5f);
    }

    auto load = [&] { buffer->loadBuffer(audio, 44100.0, "memory"); };
    load();
    EXPECT_EQ(file->getNumSamples(), 1000);
    EXPECT_EQ(file->getSampleRate(), 44100.0);
    EXPECT_EQ(file->getCurrentlyLoadedFile(), "memory");

    struct Case
    {
        int min, max, start, end;
    };

    // Each row starts from the range the previous one left. The first is cut to the whole file,
    // 0..1000, and the second narrows it to 0..500. The third asks for 0..1000 but stays at
    // 0..500, since the limit is the range in force and not the file's length.
    const Case cases[] = { { -5, 1000000, 0, 1000 }, { -10, 500, 0, 500 }, { 0, 1000, 0, 500 } };

    for (const auto& c : cases)
    {
        file->setRange(c.min, c.max);
        EXPECT_EQ(buffer->getCurrentRange(), juce::Range<int>(c.start, c.end)) << c.min << ".." << c.max;
    }

    load();
    file->setRange(100, 400);
    // This variable keeps the Buffers alive; left below is a plain pointer into it and is used
    // after the file has been unloaded.
    const auto content = file->getContent();
    ASSERT_EQ(content.size(), 2);
    auto* left = VariantBufferHelpers::getBuffer(content[0]);
    // 400 - 100 = 300 samples. Index 0 is sample 100 of the ramp, or 0.1, and index 299 is sample
    // 399, or 0.399.
    ASSERT_EQ(left->getSize(), 300);
    EXPECT_NEAR(left->getReadPointer()[0], 0.1f, 1.0e-6);

    // The Buffers own their samples: a reload frees the file's storage, not theirs.
    file->setRange(100, 100);
    // The empty range 100..100 unloads the file instead of keeping a selection of length zero.
    EXPECT_EQ(file->getCurrentlyLoadedFile(), "");
    EXPECT_EQ(file->getNumSamples(), 0);
    EXPECT_NEAR(left->getReadPointer()[299], 0.399f, 1.0e-6);
    left->getWritePointer()[0] = 1.0f;

    file->loadFile("");
    EXPECT_EQ(file->getCurrentlyLoadedFile(), "");

    // update() turns a pending display position into a content change of everything.
    buffer->sendDisplayPosition(0.5f, juce::sendNotificationAsync);
    // No messages are pumped between the send and this check, so the event is still pending and
    // update() can replace it.
    ASSERT_EQ(buffer->getPendingType(), ComplexDataUIUpdaterBase::EventType::DisplayPosition);
    file->update();
    EXPECT_EQ(buffer->getPendingType(), ComplexDataUIUpdaterBase::EventType::ContentChange);
}

TEST(ComplexDataReferences, RingBufferCopiesResizesAndKeepsHandedOutBuffersValid)
{
    DataRig rig;
    auto ring = make<ScriptRingBuffer>(rig);
    auto* rb = dynamic_cast<SimpleRingBuffer*>(ring->getDataObject());
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(ring->getNameText(), "ScriptDisplayBuffer");

    ring->setRingBufferProperties(juce::JSON::parse(R"({"BufferLength": 4096, "NumChannels": 1})"));
    EXPECT_EQ(rb->getReadBuffer().getNumSamples(), 4096);
    RecordingErrorSink errors;

    auto read = ring->getReadBuffer();
    auto* readBuffer = VariantBufferHelpers::getBuffer(read);
    ASSERT_EQ(readBuffer->getSize(), 4096);

    // The pattern 0, 0.25, 0.5, 0.75 repeats every four samples. Halving the length merges pairs,
    // and the first pair gives (0 + 0.25) / 2 = 0.125. A quarter of the length merges four
    // samples, and any four in a row span 0 to 0.75, so each result is 0.375.
    for (int i = 0; i < 4096; ++i)
        readBuffer->getWritePointer()[i] = (float) (i % 4) * 0.25f;

    EXPECT_EQ(VariantBufferHelpers::getBuffer(ring->getResizedBuffer(0, 0))->getSize(), 0);
    // The objects are compared, not the contents: no copy is made when the length already fits.
    EXPECT_EQ(ring->getResizedBuffer(4096, 0).getObject(), read.getObject()) << "the same length is the read buffer itself";

    const auto half = ring->getResizedBuffer(2048, 0);
    EXPECT_NEAR(VariantBufferHelpers::getBuffer(half)->getReadPointer()[0], 0.125f, 1.0e-6) << "midpoint of 0 and 0.25";
    const auto quarter = ring->getResizedBuffer(1024, 7);
    EXPECT_NEAR(VariantBufferHelpers::getBuffer(quarter)->getReadPointer()[5], 0.375f, 1.0e-6) << "midpoint of 0 and 0.75";

    // A ratio that float rounding puts just below the true one takes exactly N steps.
    ring->setRingBufferProperties(juce::JSON::parse(R"({"BufferLength": 700})"));

    // Runs only if the buffer took the length 700. As a float, 700 / 3 falls just below 233.3333,
    // so three steps end just short of 700 and a loop that ran up to the end would take a fourth.
    if (rb->getReadBuffer().getNumSamples() == 700)
        EXPECT_EQ(VariantBufferHelpers::getBuffer(ring->getResizedBuffer(3, 0))->getSize(), 3);

    // The Buffer handed out before the resize still owns its 4096 samples.
    EXPECT_EQ(readBuffer->getSize(), 4096);
    EXPECT_EQ(readBuffer->getReadPointer()[4095], 0.75f);

    // Ten samples don't match the buffer's length. Passed alone it fails on size; passed twice in
    // an array it fails on the channel count, as the buffer has one channel.
    juce::var wrong(new juce::VariantBuffer(10));
    ring->copyReadBuffer(wrong);
    EXPECT_TRUE(errors.contains("size mismatch (10)"));
    ring->copyReadBuffer(juce::Array<juce::var> { wrong, wrong });
    EXPECT_TRUE(errors.contains("Illegal channel amount: 2. Expected: 1"));

    const auto path = ring->createPath(juce::Array<juce::var> { 0, 0, 100, 50 }, juce::Array<juce::var> { -1, 1, 0, 0 }, 0.0);
    auto* p = dynamic_cast<PathObject*>(path.getObject());
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->path.isEmpty());
    EXPECT_LE(p->path.getBounds().getRight(), 100.0f);

    // The call goes through the reference, and the check reads the shared object itself.
    ring->setActive(false);
    EXPECT_FALSE(rb->isActive());
}

TEST(ComplexDataReferences, ADisplayBufferSourceHandsOutReferencesToExistingBuffersOnly)
{
    DataRig rig;
    // The source doesn't create buffers, so the holder has to make slots 0 and 1 first. Index 2 is
    // therefore void, like the negative index.
    rig.holder.getDisplayBuffer(0);
    rig.holder.getDisplayBuffer(1);
    ScriptDisplayBufferSource source(rig.processor, &rig.holder);
    RecordingErrorSink errors;

    const auto a = source.getDisplayBuffer(0);
    const auto b = source.getDisplayBuffer(0);
    // Each call builds a new reference object, but both point to the same data.
    EXPECT_NE(a.getObject(), b.getObject());
    EXPECT_EQ(dynamic_cast<ScriptRingBuffer*>(a.getObject())->getDataObject(), dynamic_cast<ScriptRingBuffer*>(b.getObject())->getDataObject());
    EXPECT_NE(source.getDisplayBuffer(1).getObject(), nullptr);
    EXPECT_TRUE(source.getDisplayBuffer(2).isVoid());
    EXPECT_TRUE(source.getDisplayBuffer(-1).isVoid());
    EXPECT_TRUE(errors.contains("Can't find buffer at index -1"));

    // A source without a holder answers void as well.
    ScriptDisplayBufferSource none(rig.processor, nullptr);
    EXPECT_TRUE(none.getDisplayBuffer(0).isVoid());
}

TEST(ComplexDataReferences, AReferenceWhoseDataIsGoneAnswersNeutralValues)
{
    DataRig rig;
    // Declared outside the block so that the references outlive the holder they were made from.
    juce::ReferenceCountedObjectPtr<ScriptSliderPackData> pack;
    juce::ReferenceCountedObjectPtr<ScriptAudioFile> file;

    {
        DataHolder temporary(&rig.mc);
        pack = new ScriptSliderPackData(rig.processor, 0, &temporary);
        file = new ScriptAudioFile(rig.processor, 0, &temporary);
        ASSERT_TRUE(pack->objectExists());
    }

    // The holder was destroyed at the end of the block. Getters now answer 0 or empty, unlike an
    // index out of range on living data, which reads 1.0. The two setters pass by simply
    // returning.
    EXPECT_TRUE(pack->objectDeleted());
    EXPECT_EQ(pack->getNumSliders(), 0);
    EXPECT_EQ(pack->getValue(0), 0.0);
    EXPECT_EQ(pack->getCurrentlyDisplayedIndex(), 0.0);
    pack->setValue(0, 1.0f);
    EXPECT_EQ(file->getNumSamples(), 0);
    EXPECT_EQ(file->getContent().size(), 0);
    EXPECT_EQ(file->getCurrentlyLoadedFile(), "");
    file->setRange(0, 10);
}
