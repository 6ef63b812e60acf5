/*
 * Tests how a component's data object is put into a slot of the script's processor, and what a
 * script can do with that object afterwards. The registration tests run the same steps for tables,
 * slider packs and audio files, driven by a table of kinds, against an interface with data slots
 * and one without. A registered object is shared by the component, the slot and the reference
 * returned to the script, so most checks compare pointers. The later tests cover the slider pack's
 * buffer and preallocated length, and the audio file's default folder.
 */
#include "tests/scripting/content/ContentTestHarness.h"

#include "modules/core/ProcessorWithExternalData.h"
#include "scripting/components/ComplexDataComponents.h"
#include "scripting/objects/ComplexDataReferences.h"
#include "scripting/objects/ScriptFile.h"
#include "toolkit/complex_data/MultiChannelAudioBuffer.h"
#include "toolkit/complex_data/SliderPackData.h"
#include "toolkit/complex_data/Table.h"
#include "toolkit/buffers/VariantBuffer.h"

using mivo::ScopedScriptErrorCollector;
using mivo::ScriptingApi::Content;
using mivo::ScriptingObjects::ScriptComplexDataReferenceBase;
using mivo::test::InterfaceController;
using mivo::test::TestInterface;
using DataType = snex::ExternalDataHolder::DataType;

namespace
{
/** An interface owner with the dynamic data slots of a script processor. */
struct SlotInterface : public TestInterface,
                       public mivo::ProcessorWithDynamicExternalData
{
    // Both bases get the same controller. The result is at once the owner that compiles the script
    // and the holder whose slots registerAtParent fills; a plain TestInterface has no slots.
    explicit SlotInterface(mivo::MainController* mc) : TestInterface(mc), ProcessorWithDynamicExternalData(mc) {}
};

// One row per kind of data, so that a test can loop over the kinds. The property names must match
// exactly, including the capital S of "SliderPackIndex", as identifiers are case-sensitive.
struct Kind
{
    const char* addFunction;
    const char* indexProperty;
    DataType type;
    const char* referenceName;
};

const Kind kinds[] = {
    { "addTable", "tableIndex", DataType::Table, "Table" },
    { "addSliderPack", "SliderPackIndex", DataType::SliderPack, "SliderPackData" },
    { "addAudioWaveform", "sampleIndex", DataType::AudioFile, "AudioFile" },
};

// The constant is always c and the component's name always "C", so callers can append code that
// uses c and look the component up without knowing its kind.
juce::String addScript(const Kind& k)
{
    return juce::String("const c = Content.") + k.addFunction + "(\"C\", 0, 0);\n";
}

/** A loader that loads nothing, so that a test can see the folder it is given. */
struct FolderOnlyProvider : public mivo::MultiChannelAudioBuffer::DataProvider
{
    mivo::MultiChannelAudioBuffer::SampleReference::Ptr loadReference(const juce::String&) override { return nullptr; }
};
} // namespace

TEST(ComplexDataRegistration, RegisteringPutsTheOwnObjectIntoTheProcessorsSlotAndReturnsAReference)
{
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.addFunction);
        // A new controller and interface for each kind means that the slots start empty, which the
        // expected count of 1 and the index 0 depend on.
        InterfaceController mc;
        SlotInterface ui(&mc);
        ASSERT_TRUE(ui.compile(addScript(k) + "var r = c.registerAtParent(0);").wasOk());

        auto* c = ui.component<Content::ComplexDataScriptComponent>("C");
        ASSERT_NE(c, nullptr);
        auto* own = c->getOwnDataObject();

        EXPECT_EQ(ui.getNumDataObjects(k.type), 1);
        EXPECT_EQ(ui.getComplexDataObject(k.type, 0), own);
        EXPECT_EQ(c->getCurrentDataObject(), own);
        // The cast selects the holder base within ui, because that is the pointer type the
        // component returns.
        EXPECT_EQ(c->getDataHolder(), static_cast<snex::ExternalDataHolder*>(&ui));
        EXPECT_EQ((int) c->getPropertyValueTree()[k.indexProperty], 0);

        // The value returned to the script names a slot by holder and index, and it resolves to
        // the same object that the component shows.
        auto* ref = dynamic_cast<ScriptComplexDataReferenceBase*>(ui.global("r").getObject());
        ASSERT_NE(ref, nullptr);
        EXPECT_EQ(ref->getObjectName().toString(), k.referenceName);
        EXPECT_EQ(ref->getDataType(), k.type);
        EXPECT_EQ(ref->getIndex(), 0);
        EXPECT_EQ(ref->getHolder(), static_cast<snex::ExternalDataHolder*>(&ui));
        EXPECT_EQ(ref->getDataObject(), own);
    }
}

TEST(ComplexDataRegistration, AnIndexPastTheEndAppendsAndTheComponentShowsWhatTheProcessorAnswers)
{
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.addFunction);
        InterfaceController mc;
        SlotInterface ui(&mc);
        ASSERT_TRUE(ui.compile(addScript(k) + "var r = c.registerAtParent(3);").wasOk());

        auto* c = ui.component<Content::ComplexDataScriptComponent>("C");
        ASSERT_NE(c, nullptr);

        // The own object lands in slot 0; slot 3 does not exist, so nothing is shown.
        EXPECT_EQ(ui.getComplexDataObject(k.type, 0), c->getOwnDataObject());
        // The property keeps the requested 3 although the object landed in slot 0. This mismatch
        // is why the component shows nothing, even though its own object is registered.
        EXPECT_EQ((int) c->getPropertyValueTree()[k.indexProperty], 3);
        EXPECT_EQ(c->getCurrentDataObject(), nullptr);
        // The text would come from the object shown, and there is none, so the property is left
        // out instead of being written empty.
        EXPECT_FALSE(c->exportAsValueTree().hasProperty("data"));
    }
}

TEST(ComplexDataRegistration, ANegativeIndexStoresNothingAndAnOwnerWithoutSlotsAnswersVoid)
{
    {
        InterfaceController mc;
        SlotInterface ui(&mc);
        // The second kind is the slider pack, which is the type counted in the next check.
        ASSERT_TRUE(ui.compile(addScript(kinds[1]) + "var r = c.registerAtParent(-1);").wasOk());
        EXPECT_EQ(ui.getNumDataObjects(DataType::SliderPack), 0);
    }

    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.addFunction);
        InterfaceController mc;
        // This owner has no slots, so the call has to leave the component as it was: it shows its
        // own object, has no holder, and no index is written.
        TestInterface ui(&mc);
        ASSERT_TRUE(ui.compile(addScript(k) + "var r = c.registerAtParent(2);").wasOk());

        auto* c = ui.component<Content::ComplexDataScriptComponent>("C");
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(ui.global("r").isVoid());
        EXPECT_EQ(c->getCurrentDataObject(), c->getOwnDataObject());
        EXPECT_EQ(c->getDataHolder(), nullptr);
        EXPECT_FALSE(c->getPropertyValueTree().hasProperty(k.indexProperty));
    }
}

TEST(ComplexDataRegistration, ARegisteredSliderPackIsSharedWithItsReferenceAndOutlivesTheComponent)
{
    InterfaceController mc;
    SlotInterface ui(&mc);
    // Here b has to register first. With no slot in place, index 1 would lie past the end and a
    // would be appended as slot 0 instead.
    ASSERT_TRUE(ui.compile("const a = Content.addSliderPack(\"A\", 0, 0);\n"
                           "const b = Content.addSliderPack(\"B\", 0, 0);\n"
                           "b.registerAtParent(0);\n"
                           "const r = a.registerAtParent(1);\n")
                    .wasOk());

    auto* a = ui.component<Content::ScriptSliderPack>("A");
    auto* b = ui.component<Content::ScriptSliderPack>("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);

    ASSERT_EQ(ui.getComplexDataObject(DataType::SliderPack, 0), b->getOwnDataObject());
    ASSERT_EQ(ui.getComplexDataObject(DataType::SliderPack, 1), a->getOwnDataObject());

    // The reference writes into the component's own values, not a copy and not the other slot.
    ui.run("r.setValue(2, 0.25)");
    EXPECT_DOUBLE_EQ((double) ui.run("a.getSliderValueAt(2)"), 0.25);
    // 1.0 is the default value of a slider, so the write did not reach the pack in slot 0.
    EXPECT_DOUBLE_EQ((double) ui.run("b.getSliderValueAt(2)"), 1.0);

    // The slot keeps the object after the component is gone.
    mivo::ComplexDataUIBase::Ptr kept = a->getOwnDataObject();
    // The empty script leaves neither component, so a and b must not be used from here on. The
    // counted pointer taken before keeps the object alive, which rules out a match with a new
    // object at a reused address.
    ASSERT_TRUE(ui.compile("").wasOk());
    EXPECT_EQ(ui.getComplexDataObject(DataType::SliderPack, 1), kept.get());
}

TEST(ComplexDataRegistration, TheSliderPacksBufferIsTheLiveValuesWithoutNotification)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const s = Content.addSliderPack(\"S\", 0, 0);\n"
                           "var calls = [];\n"
                           "inline function onPack(c, v) { calls.push(v); }\n"
                           "s.setControlCallback(onPack);\n")
                    .wasOk());

    auto* s = ui.component<Content::ScriptSliderPack>("S");
    auto* data = s->getSliderPackData();
    ASSERT_NE(data, nullptr);

    // Lets the callback caused by the restore run and then clears the list, so that the zero
    // expected at the end is about the buffer write alone.
    mivo::test::pumpMessages(100);
    ui.runJobs();
    ui.run("calls = []");

    auto buffer = ui.run("s.getDataAsBuffer()");
    auto* b = dynamic_cast<juce::VariantBuffer*>(buffer.getObject());
    ASSERT_NE(b, nullptr);
    // Comparing the objects themselves shows that the script gets the data's own array and not a
    // copy with equal values.
    EXPECT_EQ(buffer.getObject(), data->getDataArray().getObject());
    EXPECT_EQ(b->getSize(), 16);

    // Writing through the buffer changes the memory without passing the data object's own setters,
    // so no event is sent and no job follows, however long the messages are pumped.
    ui.run("s.getDataAsBuffer()[0] = 0.3");
    EXPECT_FLOAT_EQ(data->getValue(0), 0.3f);
    EXPECT_DOUBLE_EQ((double) ui.run("s.getSliderValueAt(0)"), (double) 0.3f);

    mivo::test::pumpMessages(100);
    EXPECT_EQ(ui.runJobs(), 0);
    EXPECT_EQ(ui.global("calls").size(), 0);
}

TEST(ComplexDataRegistration, WithoutADataObjectTheSliderPackFunctionsDoNothing)
{
    InterfaceController mc;
    SlotInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const s = Content.addSliderPack(\"S\", 0, 0);\n"
                           "s.registerAtParent(5);\n")
                    .wasOk());

    auto* s = ui.component<Content::ScriptSliderPack>("S");
    ASSERT_NE(s, nullptr);
    // The calls below are meant to meet a component without data. Index 5 lies past the end, so
    // the component shows nothing.
    ASSERT_EQ(s->getCurrentDataObject(), nullptr);

    EXPECT_TRUE(ui.run("s.getDataAsBuffer()").isVoid());
    ui.run("s.setUsePreallocatedLength(4)");
    // The own object still exists, so its length of 0 shows that the call did not fall back to it.
    // It is read directly because the component's current object is null.
    EXPECT_EQ(static_cast<mivo::SliderPackData*>(s->getOwnDataObject())->getPreallocatedLength(), 0);
}

TEST(ComplexDataRegistration, APreallocatedLengthCapsTheSlidersAndKeepsValuesOverAShrink)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const s = Content.addSliderPack(\"S\", 0, 0);").wasOk());

    auto* data = ui.component<Content::ScriptSliderPack>("S")->getSliderPackData();
    ASSERT_NE(data, nullptr);

    ui.run("s.setUsePreallocatedLength(8)");
    EXPECT_EQ(data->getPreallocatedLength(), 8);
    // The pack started with 16 sliders, so setting the length cuts it down to 8 at once.
    EXPECT_EQ((int) ui.run("s.getNumSliders()"), 8);

    ui.run("s.setSliderAtIndex(6, 0.125)");
    ui.run("s.set(\"sliderAmount\", 4)");
    EXPECT_EQ((int) ui.run("s.getNumSliders()"), 4);
    ui.run("s.set(\"sliderAmount\", 12)");
    EXPECT_EQ((int) ui.run("s.getNumSliders()"), 8);
    // Slider 6 was out of reach while there were 4 sliders, but its memory stayed allocated, so
    // the value is back once the pack has grown. Asking for 12 had given 8, the preallocated
    // length.
    EXPECT_DOUBLE_EQ((double) ui.run("s.getSliderValueAt(6)"), 0.125);

    ui.run("s.setUsePreallocatedLength(0)");
    EXPECT_EQ(data->getPreallocatedLength(), 0);
    ui.run("s.set(\"sliderAmount\", 12)");
    // A length of 0 lifts the cap, so the same request for 12 that gave 8 before now gives 12.
    EXPECT_EQ((int) ui.run("s.getNumSliders()"), 12);
}

TEST(ComplexDataRegistration, TheDefaultFolderGoesToTheAudioFilesLoaderOnlyFromAFileObject)
{
    InterfaceController mc;
    TestInterface ui(&mc);
    ASSERT_TRUE(ui.compile("const w = Content.addAudioWaveform(\"W\", 0, 0);").wasOk());

    auto* buffer = ui.component<Content::ScriptAudioWaveform>("W")->getAudioBuffer();
    ASSERT_NE(buffer, nullptr);

    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("waveform-folder");
    // Made available as a global, so that the script text "folder" names a real file object. Only
    // the path matters here, and nothing creates the folder on disk.
    ui.engine->setRootProperty("folder", juce::var(new mivo::ScriptingObjects::ScriptFile(&ui, folder)));

    // Without a loader the call changes nothing and reports nothing.
    {
        ScopedScriptErrorCollector errors;
        // The argument is a proper file object, so the missing loader is the one thing under test.
        ui.run("w.setDefaultFolder(folder)");
        EXPECT_TRUE(errors.messages.isEmpty());
    }

    mivo::MultiChannelAudioBuffer::DataProvider::Ptr provider = new FolderOnlyProvider();
    const auto before = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // Starts from a folder other than the one to be set, which makes a refused call visible as an
    // unchanged folder.
    provider->setRootFolder(before);
    buffer->setProvider(provider);

    struct Case
    {
        const char* argument;
        bool isFile;
    };

    // The accepted case has to come last: the loader is shared by all rounds, so a refused case
    // after it would find the new folder instead of the starting one.
    const Case cases[] = { { "\"/tmp\"", false }, { "42", false }, { "{}", false }, { "folder", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.argument);
        ScopedScriptErrorCollector errors;
        ui.run(juce::String("w.setDefaultFolder(") + c.argument + ")");
        EXPECT_EQ(provider->getRootFolder(), c.isFile ? folder : before);
        // On a string array, contains compares whole entries, so the message has to match exactly
        // and not just in part.
        EXPECT_EQ(errors.messages.contains("newDefaultFolder must be a File object"), ! c.isFile);
    }
}
