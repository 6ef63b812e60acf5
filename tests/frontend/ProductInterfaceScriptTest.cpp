/*
 * Runs the product's own interface script inside the processor made from its embedded data, and
 * checks what the user, a preset and the host see of it. A fixture creates the product, finds
 * controls and effect slots and imitates user gestures, while an error sink installed before it
 * collects script errors; most tests expect that list to stay empty. Gestures are mostly checked
 * at once, whereas preset loads and host writes are waited for by pumping messages. One helper can
 * rewrite the stored default preset on request.
 */
#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "frontend/EmbeddedData.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/FrontendTestHelpers.h"
#include "controller/ProductInfo.h"
#include "modules/core/Processor.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "networks/ProjectFactory.h"
#include "pools/LazyPngImage.h"
#include "pools/PoolCollection.h"
#include "pools/PoolDataProvider.h"
#include "pools/expansion/Expansion.h"
#include "pools/expansion/ExpansionHandler.h"
#include "presets/UserPresetIO.h"
#include "sampler/module/ModulatorSampler.h"
#include "sampler/sound/ModulatorSamplerSound.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/processor/ScriptMidiProcessor.h"
#include "scripting/view/ScriptedControlAudioParameter.h"

#include <map>
#include <mutex>
#include <set>

using namespace mivo;
using namespace mivo::test;
using ScriptComponent = ScriptingApi::Content::ScriptComponent;

namespace
{
/** Records every script error report while the product is created and used. */
struct RecordingSink : ScriptErrorSink
{
    // Installs itself and remembers the sink it replaced, which the destructor puts back. Sinks
    // that are nested must therefore be destroyed in reverse order.
    RecordingSink() { previous = setScriptErrorSink(this); }
    ~RecordingSink() override { setScriptErrorSink(previous); }

    void scriptErrorReported(const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        messages.add(message);
    }

    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // The copy is made under the lock, so a report arriving on another thread cannot change
        // the list while the caller joins it.
        return messages;
    }

    std::mutex mutex;
    juce::StringArray messages;
    ScriptErrorSink* previous = nullptr;
};

/** The product as the plug-in creates it from its embedded data, with its interface compiled. */
struct Product
{
    Product()
    {
        processor.reset(createFrontendProcessorFromEmbeddedData());
        // Null when the module found is not a script processor; the first test asserts that it is
        // one.
        interface = dynamic_cast<JavascriptMidiProcessor*>(
            Processor::findProcessorWithId(processor->getMainSynthChain(), "Interface"));
    }

    // Needs a product that has an interface processor with content, as both pointers are followed
    // without a check.
    ScriptingApi::Content& content() const { return *processor->getInterfaceContentProcessor()->getScriptingContent(); }

    ScriptComponent* component(const char* name) const { return content().getComponentWithName(juce::Identifier(name)); }

    /** A user gesture on the control: its value, then its callback. */
    void change(const char* name, const juce::var& value) const
    {
        auto* c = component(name);
        // An ASSERT in a helper leaves only the helper: the failure is recorded and the calling
        // test goes on. It also requires that the function returns void.
        ASSERT_NE(c, nullptr) << name;
        // The value is stored first, so a callback that reads the control finds the new one. The
        // callback is what lets the script act on it.
        c->setValue(value);
        processor->getInterfaceContentProcessor()->controlCallback(c, value);
    }

    // The index counts from 1, as the module ids do.
    HardcodedMasterFX* slot(int index) const
    {
        return dynamic_cast<HardcodedMasterFX*>(
            Processor::findProcessorWithId(processor->getMainSynthChain(), "HardcodedMasterFX" + juce::String(index)));
    }

    RecordingSink sink; // before the processor: the script compiles while it is created
    // Destroyed before the sink, so errors reported while the product is torn down still have a
    // receiver.
    std::unique_ptr<FrontendProcessor> processor;
    JavascriptMidiProcessor* interface = nullptr;
};

/** The default preset's "Content" as the script's initial state gives it, in the layout of
    product/ExternalFiles.xml. */
juce::String defaultContentXml(const juce::ValueTree& content)
{
    juce::String text;
    text << "      <Content Processor=\"Interface\">\n";

    // One line per control, so a change to one control touches a single line of the product file.
    for (const auto& control : content)
        text << "        " << control.createXml()->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()) << "\n";

    // Ends without a line break: the caller appends whatever followed the old element, and that
    // brings its own.
    return text + "      </Content>";
}

/** Writes the default preset's "Content" into the product's external files (asked for with
    MIVO_REGENERATE_DEFAULT_PRESET=1 when the interface script's saved controls change). */
void regenerateDefaultContent(const juce::ValueTree& content)
{
    // The file is edited as text instead of being parsed and written anew, so the elements around
    // the preset's content keep their layout.
    const auto file = juce::File(MIVO_SOURCE_DIR).getChildFile("product/ExternalFiles.xml");
    auto text = file.loadFileAsString();
    const int preset = text.indexOf("<DefaultPreset>");
    const int start = text.indexOf(preset, "<Content");
    const int selfClosed = text.indexOf(start, "/>");
    const int opened = text.indexOf(start, ">");
    // The old element may be closed in itself or have children, and whichever of "/>" and ">"
    // comes first tells which. In "<Content/>" the "/>" starts one character before the ">", so
    // the end lies 2 characters past it. Otherwise the ">" of the opening tag comes first and the
    // end lies past the 10 characters of "</Content>".
    const int end = opened < selfClosed ? text.indexOf(start, "</Content>") + 10 : selfClosed + 2;
    // A tag that is not found gives -1. The order then no longer holds, as an end of 9 or 1 lies
    // before the start, and the function returns before the file is written.
    ASSERT_TRUE(preset > 0 && start > preset && end > start);

    // The indentation before the element stays.
    const int lineStart = text.substring(0, start).lastIndexOfChar('\n') + 1;
    // Cut from the first column of the line, because the new text brings its own six spaces;
    // keeping the old ones as well would indent it twice.
    text = text.substring(0, lineStart) + defaultContentXml(content) + text.substring(end);
    // Plain UTF-8 without a byte order mark, and the same line ending on every platform.
    ASSERT_TRUE(file.replaceWithText(text, false, false, "\n"));
}

/** A constant mono WAV of the given length: one zone of a test map. */
juce::File writeZoneWav(const juce::File& file, int numFrames)
{
    juce::WavAudioFormat wav;
    // The writer owns the stream and closes the file when it is destroyed at the end of this
    // function, so the file is complete before a caller loads it.
    std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> b(1, numFrames);
    juce::FloatVectorOperations::fill(b.getWritePointer(0), 0.25f, numFrames);
    EXPECT_TRUE(w != nullptr && w->writeFromAudioSampleBuffer(b, 0, numFrames));
    return file;
}

/** A map of one zone per file on the keys from 60 up, the files named by their full paths. */
juce::ValueTree zoneMap(const juce::String& id, const juce::Array<juce::File>& files)
{
    juce::ValueTree map("samplemap");
    map.setProperty("ID", id, nullptr);
    map.setProperty("SaveMode", 0, nullptr);

    for (int i = 0; i < files.size(); ++i)
    {
        // Zone i has its root and its only key at 60 + i, so the zones never overlap. The order of
        // the files is the order in which zoneRanges is expected to list them.
        juce::ValueTree s("sample");
        s.setProperty(SamplePropertyIds::FileName, files[i].getFullPathName(), nullptr);
        s.setProperty(SamplePropertyIds::Root, 60 + i, nullptr);
        s.setProperty(SamplePropertyIds::LoKey, 60 + i, nullptr);
        s.setProperty(SamplePropertyIds::HiKey, 60 + i, nullptr);
        s.setProperty(SamplePropertyIds::LoVel, 0, nullptr);
        s.setProperty(SamplePropertyIds::HiVel, 127, nullptr);
        map.appendChild(s, nullptr);
    }

    return map;
}

/** Each zone's start, end, loop start, loop end and loop switch, as "start end loopStart loopEnd loop". */
juce::StringArray zoneRanges(ModulatorSampler& sampler)
{
    using namespace SamplePropertyIds;
    // Held over the whole loop, so the number of zones and the zones themselves belong to the same
    // map even if a load is going on.
    const juce::ScopedLock sl(sampler.getSynthLock());
    juce::StringArray ranges;

    for (int i = 0; i < sampler.getNumZones(); ++i)
    {
        auto* z = sampler.getZone(i);
        juce::StringArray values;

        for (const auto& id : { SampleStart, SampleEnd, LoopStart, LoopEnd, LoopEnabled })
            values.add(z->getSampleProperty(id).toString());

        ranges.add(values.joinIntoString(" "));
    }

    return ranges;
}

// Finds the script object behind a component's own look, or null when it has none. The Laf wrapper
// built here is dropped on return. What comes back is the object behind it, so widgets that share
// a look give the same pointer and can be counted by it.
ScriptingObjects::ScriptedLookAndFeel* ownLookAndFeelOf(ScriptComponent& c)
{
    auto laf = ScriptingObjects::ScriptedLookAndFeel::LocalLaf::createFor(c.getLocalLookAndFeelObject());
    auto* local = dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*>(laf.get());
    return local != nullptr ? local->getLookAndFeelObject() : nullptr;
}
} // namespace

TEST(ProductInterfaceScript, CompilesWithoutAnErrorAndMakesTheFrontInterfaceAtTheProductSize)
{
    Product product;
    ASSERT_NE(product.interface, nullptr);
    EXPECT_TRUE(product.interface->wasLastCompileOk()) << product.interface->getLastErrorMessage();
    EXPECT_TRUE(product.processor->getInterfaceContentProcessor()->isFrontInterface());
    EXPECT_EQ(product.processor->getInterfaceSize(), juce::Point<int>(ProductInfo::interfaceWidth, ProductInfo::interfaceHeight));
    EXPECT_LE(ProductInfo::interfaceWidth, 1280);
    EXPECT_LE(ProductInfo::interfaceHeight, 800);

    // The script is the one external script, named by the interface processor.
    EXPECT_EQ(product.processor->getExternalScripts().getNumChildren(), 1);
    EXPECT_TRUE(product.processor->getEmbeddedScriptContent("{PROJECT_FOLDER}Interface.js").contains("Content.makeFrontInterface"));
    // The processor saves a reference to the script file and not the script's text.
    EXPECT_EQ(product.interface->exportAsValueTree()["Script"].toString(), "{EXTERNAL_SCRIPT}{PROJECT_FOLDER}Interface.js");

    // Gives messages that are still queued 200 ms to run, so that errors they cause are in the
    // sink before it is read.
    test::pumpMessages(200);
    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
    // The first letter is left out so that both "Error" and "error" are found.
    EXPECT_FALSE(consoleContains(*product.processor, "rror"));
}

TEST(ProductInterfaceScript, TwelveLocalLooksDressTheWidgetsAndNoneIsGlobal)
{
    Product product;
    auto& content = product.content();
    // A set of pointers counts each look once however many widgets wear it, while dressed counts
    // the widgets. The looks are fixed at 12; the widgets only have to lie between 80 and 120, so
    // a few can come or go.
    std::set<ScriptingObjects::ScriptedLookAndFeel*> looks;
    int dressed = 0;

    for (int i = 0; i < content.getNumComponents(); ++i)
    {
        if (auto* laf = ownLookAndFeelOf(*content.getComponent(i)))
        {
            looks.insert(laf);
            ++dressed;
        }
    }

    EXPECT_EQ(looks.size(), 12u);
    EXPECT_GE(dressed, 80);
    EXPECT_LE(dressed, 120);
    // A global look would also reach widgets that were given none of their own, which the counts
    // above could not show.
    EXPECT_EQ(ScriptingObjects::ScriptedLookAndFeel::getGlobal(product.processor.get()), nullptr);

    // Every panel draws itself with its graphics object.
    for (int i = 0; i < content.getNumComponents(); ++i)
        if (auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*>(content.getComponent(i)))
            EXPECT_TRUE(panel->hasPaintRoutine()) << panel->getName().toString();

    // Every widget type the product draws has a look of its own.
    for (const auto* name : { "SampleMapSelector", "Slot1Selector", "ZoomSelector", "Slot1Knob1", "SampleStartKnob",
                              "SampleEndKnob", "MasterGainFader", "PresetBrowser", "BankViewport", "SampleWaveform",
                              "PresetNext", "RefreshBanks" })
    {
        auto* c = product.component(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_NE(ownLookAndFeelOf(*c), nullptr) << name;
    }
}

TEST(ProductInterfaceScript, EachSlotSelectorOffersTheNetworksAndSwapsTheSlotsEffect)
{
    Product product;
    // The empty entry comes first and the selector's values count from 1. A network at index n of
    // the list therefore has the value n + 2, and the value 1 stands for an empty slot. The tests
    // below compute their selections this way.
    const auto expectedItems = " - \n" + project::Factory::getNetworkIds().joinIntoString("\n");

    for (int i = 1; i <= 9; ++i)
    {
        // The joined string lives until the whole call has returned, so the raw pointer is good
        // for the lookup but must not be kept.
        auto* selector = product.component(("Slot" + juce::String(i) + "Selector").toRawUTF8());
        ASSERT_NE(selector, nullptr) << i;
        EXPECT_EQ(selector->get("items").toString(), expectedItems);
    }

    struct Case
    {
        const char* effect;
        int numKnobs;
    };

    // The parameters a network keeps unused get no knob; the gate's third, on or off, is a switch
    // that the slot draws in the place of its knob.
    const Case cases[] = { { "Chorus", 4 }, { "Delay", 3 }, { "Filter", 2 }, { "Gate", 2 }, { "Reverb", 4 },
                           { "Saturation", 1 }, { "Tone", 1 }, { "Width", 1 }, { "Wobble", 3 }, { " - ", 0 } };

    for (const auto& c : cases)
    {
        // No knobs marks the empty entry, whose value is 1. All cases run on the same slot, one
        // after the other, so each also shows that the knobs of the effect before it are taken
        // away: after the delay's 3, the filter leaves 2.
        const int index = c.numKnobs == 0 ? 1 : project::Factory::getNetworkIds().indexOf(c.effect) + 2;
        product.change("Slot4Selector", index);
        EXPECT_EQ(product.slot(4)->getCurrentEffectId(), c.numKnobs == 0 ? juce::String() : juce::String(c.effect));

        // All five knobs exist whatever the effect is; only their visibility changes. With 3
        // knobs, 1 to 3 are shown and 4 and 5 are hidden.
        for (int k = 1; k <= 5; ++k)
        {
            auto* knob = product.component(("Slot4Knob" + juce::String(k)).toRawUTF8());
            ASSERT_NE(knob, nullptr);
            EXPECT_EQ((bool) knob->get("visible"), k <= c.numKnobs) << c.effect << " knob " << k;
        }
    }

    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
}

TEST(ProductInterfaceScript, AnEffectKnobSetsTheNetworkParameterOfItsSlot)
{
    Product product;
    product.change("Slot1Selector", project::Factory::getNetworkIds().indexOf("Delay") + 2);
    ASSERT_EQ(product.slot(1)->getCurrentEffectId(), "Delay");

    auto* knob = product.component("Slot1Knob2");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->get("text").toString(), "Mix");
    EXPECT_NEAR((double) knob->getValue(), 0.35, 1e-6) << "the knob starts at the parameter's default";

    product.change("Slot1Knob2", 0.8);
    // For the delay, knob 2 is attribute 1 and knob 1 is attribute 0. This is not a rule for every
    // effect: the gate's third control sits at attribute 4, as a later test shows.
    EXPECT_NEAR(product.slot(1)->getAttribute(1), 0.8, 1e-6);
    EXPECT_NEAR(product.slot(2)->hasNetwork() ? 1.0 : 0.0, 0.0, 0.0) << "the other slots stay empty";

    product.change("Slot1Knob1", 4.0);
    EXPECT_NEAR(product.slot(1)->getAttribute(0), 4.0, 1e-6);
    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
}

TEST(ProductInterfaceScript, TheDefaultPresetHoldsEverySavedControlAtItsInitialValueAndTheNineSlots)
{
    Product product;
    const auto defaults = product.processor->getDefaultPreset();
    ASSERT_TRUE(defaults.hasType("Preset"));

    const auto stored = defaults.getChildWithName("Content");
    // The stored content is what the product carries, the fresh one is what the script has just
    // built. They drift apart as soon as a saved control is added, removed, moved or given another
    // initial value.
    const auto fresh = product.processor->getInterfaceContentProcessor()->exportInterfaceContent();

    // Changes the file on disk only. The stored tree was fetched before, so the comparison in this
    // same run still uses the old content.
    if (juce::SystemStats::getEnvironmentVariable("MIVO_REGENERATE_DEFAULT_PRESET", {}) == "1")
        regenerateDefaultContent(fresh);

    // The preset handler finds the interface's values by the processor they belong to.
    EXPECT_EQ(stored["Processor"].toString(), "Interface");
    EXPECT_GT(fresh.getNumChildren(), 0);
    ASSERT_EQ(stored.getNumChildren(), fresh.getNumChildren()) << "regenerate the default preset from the script";

    // Compared position by position, so the order of the controls counts as well. Values are
    // compared as text, so a number and its written form are equal.
    for (int i = 0; i < fresh.getNumChildren(); ++i)
    {
        const auto a = stored.getChild(i);
        const auto b = fresh.getChild(i);
        EXPECT_EQ(a["id"].toString(), b["id"].toString());
        EXPECT_EQ(a["type"].toString(), b["type"].toString()) << b["id"].toString();
        EXPECT_EQ(a["value"].toString(), b["value"].toString()) << b["id"].toString();
    }

    const auto modules = defaults.getChildWithName("Modules");
    // The preset has to list all nine slots in order, even those without an effect.
    ASSERT_EQ(modules.getNumChildren(), 9);

    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ(modules.getChild(i)["Type"].toString(), "Hardcoded Master FX");
        EXPECT_EQ(modules.getChild(i)["ID"].toString(), "HardcodedMasterFX" + juce::String(i + 1));
    }
}

TEST(ProductInterfaceScript, APresetRestoresTheSlotsAndTheWidgetsFollow)
{
    Product product;
    product.change("Slot2Selector", project::Factory::getNetworkIds().indexOf("Chorus") + 2);
    product.change("Slot3Selector", project::Factory::getNetworkIds().indexOf("Tone") + 2);
    ASSERT_EQ(product.slot(2)->getCurrentEffectId(), "Chorus");

    // The slots' states as a preset holds them: slot 2 empty, slot 3 a delay with its time at 4.
    juce::ValueTree preset("Preset");
    juce::ValueTree modules("Modules");

    for (int i = 1; i <= 9; ++i)
    {
        // Exports each slot as it stands: slot 2 with the chorus, slot 3 with the tone, the others
        // empty.
        auto state = product.slot(i)->exportAsValueTree();

        // An empty network name is how a state describes an empty slot. Only the exported tree is
        // changed; the live slot 2 keeps its chorus, so the load has something to remove.
        if (i == 2)
            state.setProperty("Network", "", nullptr);

        modules.appendChild(state, nullptr);
    }

    // The delay's state is taken from a real delay: it is loaded into slot 3, exported, given
    // another time and copied over the state exported above. That state is child 2, as children
    // count from 0.
    product.change("Slot3Selector", project::Factory::getNetworkIds().indexOf("Delay") + 2);
    auto delayState = product.slot(3)->exportAsValueTree();
    delayState.setProperty("Time", 4.0, nullptr);
    modules.getChild(2).copyPropertiesAndChildrenFrom(delayState, nullptr);
    // Emptied again, so that the delay found after the load can only have come from the preset.
    product.change("Slot3Selector", 1);

    preset.appendChild(modules, nullptr);
    // Exported while selector 2 still stands on the chorus and selector 3 on the empty entry, the
    // reverse of the slot states above. The widgets are expected to follow the slots.
    preset.appendChild(product.processor->getInterfaceContentProcessor()->exportInterfaceContent().createCopy(), nullptr);
    preset.getChildWithName("Content").setProperty("Processor", "Interface", nullptr);

    product.processor->getUserPresetHandler().loadUserPresetTree(preset, false);
    // The load can finish after the call has returned. The delay appearing in slot 3 is taken as
    // the sign that it went through, and the rest is then read without another wait.
    ASSERT_TRUE(test::pumpUntil([&] { return product.slot(3)->getCurrentEffectId() == "Delay"; }, 5000));

    EXPECT_EQ(product.slot(2)->getCurrentEffectId(), "") << "an empty slot in the preset empties the slot";
    EXPECT_EQ((int) product.component("Slot2Selector")->getValue(), 1);
    EXPECT_EQ((int) product.component("Slot3Selector")->getValue(), project::Factory::getNetworkIds().indexOf("Delay") + 2);
    EXPECT_NEAR(product.slot(3)->getAttribute(0), 4.0, 1e-6);
    EXPECT_NEAR((double) product.component("Slot3Knob1")->getValue(), 4.0, 1e-6) << "the knob shows the restored time";
    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
}

TEST(ProductInterfaceScript, TheMasterFadersTravelInAPresetAndSetTheMasterGainAgain)
{
    Product product;
    auto* master = Processor::findProcessorWithId(product.processor->getMainSynthChain(), "Master Gain");
    ASSERT_NE(master, nullptr);
    // Looked up by name, so the test does not depend on the order of the module's parameters.
    const int gain = master->getParameterIndexForIdentifier("Gain");
    const int width = master->getParameterIndexForIdentifier("Width");

    product.change("MasterGainFader", -12.0);
    product.change("MasterWidthFader", 150.0);
    ASSERT_NEAR(master->getAttribute(gain), -12.0, 1e-6) << "a fader sets the master gain";
    ASSERT_NEAR(master->getAttribute(width), 150.0, 1e-6);

    // A snapshot taken with the faders at -12 and 150. The content has to hold those numbers in
    // the faders' own units and not on a 0..1 scale.
    const auto preset = UserPresetIO::createPresetData(product.processor->getUserPresetHandler());
    const auto content = preset.getChildWithName("Content");
    EXPECT_NEAR((double) content.getChildWithProperty("id", "MasterGainFader")["value"], -12.0, 1e-6);
    EXPECT_NEAR((double) content.getChildWithProperty("id", "MasterWidthFader")["value"], 150.0, 1e-6);

    // Both faders are moved away from the snapshot, otherwise a load that did nothing would pass.
    product.change("MasterGainFader", 0.0);
    product.change("MasterWidthFader", 40.0);
    product.processor->getUserPresetHandler().loadUserPresetTree(preset, false);
    // The sum is zero once the gain is back at -12. The width is then read without a wait of its
    // own.
    ASSERT_TRUE(test::pumpUntil([&] { return std::abs(master->getAttribute(gain) + 12.0) < 1e-6; }, 5000));

    EXPECT_NEAR(master->getAttribute(width), 150.0, 1e-6);
    EXPECT_NEAR((double) product.component("MasterGainFader")->getValue(), -12.0, 1e-6);
    EXPECT_NEAR((double) product.component("MasterWidthFader")->getValue(), 150.0, 1e-6);
    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
}

// The start and end knobs and the loop button give every sound of the loaded map its played
// range, a preset brings its own range back, and the sounds of another map get the range from
// the next callback even when the knobs did not move.
TEST(ProductInterfaceScript, TheSampleRangeReachesEverySoundOfEachMapAndTravelsInAPreset)
{
    Product product;
    ScopedTempFolder folder;
    auto* sampler = dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(product.processor->getMainSynthChain(), "Sampler"));
    ASSERT_NE(sampler, nullptr);

    // Two files of different length, so that one setting of the knobs must give different frames
    // in each zone.
    const auto first = zoneMap("Range/First", { writeZoneWav(folder.folder.getChildFile("a.wav"), 4000),
                                                writeZoneWav(folder.folder.getChildFile("b.wav"), 1000) });
    sampler->loadSampleMapFromTree(first);
    // A map that has just been loaded plays every file whole and without a loop: 0 to 4000 and 0
    // to 1000.
    ASSERT_TRUE(test::pumpUntil([&] { return zoneRanges(*sampler) == juce::StringArray({ "0 4000 0 4000 0", "0 1000 0 1000 0" }); }, 5000))
        << zoneRanges(*sampler).joinIntoString(", ");

    product.change("SampleStartKnob", 0.5);
    product.change("SampleEndKnob", 0.75);
    product.change("LoopButton", 1);
    // The knobs hold fractions of each file: 0.5 and 0.75 are frames 2000 and 3000 of 4000, and
    // 500 and 750 of 1000. The loop takes the same range as the playback.
    EXPECT_EQ(zoneRanges(*sampler), juce::StringArray({ "2000 3000 2000 3000 1", "500 750 500 750 1" }));

    const auto preset = UserPresetIO::createPresetData(product.processor->getUserPresetHandler());
    product.change("SampleStartKnob", 0.25);
    product.change("LoopButton", 0);
    // Only the start and the loop switch were moved: 0.25 gives frame 1000 and 250, while the end
    // stays at 0.75. This differs from the snapshot in both zones, so the load below has to change
    // them back.
    ASSERT_EQ(zoneRanges(*sampler), juce::StringArray({ "1000 3000 1000 3000 0", "250 750 250 750 0" }));

    product.processor->getUserPresetHandler().loadUserPresetTree(preset, false);
    EXPECT_TRUE(test::pumpUntil([&] { return zoneRanges(*sampler) == juce::StringArray({ "2000 3000 2000 3000 1", "500 750 500 750 1" }); }, 5000))
        << zoneRanges(*sampler).joinIntoString(", ");
    EXPECT_NEAR((double) product.component("SampleStartKnob")->getValue(), 0.5, 1e-9);

    sampler->loadSampleMapFromTree(zoneMap("Range/Second", { writeZoneWav(folder.folder.getChildFile("c.wav"), 2000) }));
    // Waits only for the number of zones to go from two to one. The range of the new zone is not
    // looked at until the next callback has run.
    ASSERT_TRUE(test::pumpUntil([&] { return zoneRanges(*sampler).size() == 1; }, 5000));
    // The preset has already switched the loop on, so this repeats the same value. The callback
    // alone has to apply the range: 0.5 and 0.75 of 2000 frames are 1000 and 1500.
    product.change("LoopButton", 1);
    EXPECT_EQ(zoneRanges(*sampler), juce::StringArray({ "1000 1500 1000 1500 1" }));
    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
}

TEST(ProductInterfaceScript, CreatingTheProductLeavesThePoolImagesUndecodedWithTheirSizes)
{
    Product product;
    auto* pool = product.processor->getProductPoolCollection()->getImagePool();
    ASSERT_NE(pool->getDataProvider(), nullptr);
    // The list names every image the product carries, whether the interface has loaded it or not.
    const auto references = pool->getDataProvider()->getEmbeddedReferences();
    EXPECT_GE(references.size(), 28);
    int loadedByTheScript = 0;

    for (const auto& reference : references)
    {
        // Only what the interface loaded: nothing new is loaded here.
        const auto handle = pool->loadFromReference(reference, ExistingOnly);

        if (handle.getData() == nullptr)
            continue;

        ++loadedByTheScript;
        const auto& image = *handle.getData();
        // A pending image has to know its width and height before its pixels are decoded, so a
        // script can lay out its controls without paying for the decoding.
        EXPECT_TRUE(PoolHelpers::LazyPngImage::isPending(image)) << reference.getReferenceString() << " was decoded without a paint";
        EXPECT_GT(image.getWidth(), 0) << reference.getReferenceString();
        EXPECT_GT(image.getHeight(), 0) << reference.getReferenceString();
    }

    // If the interface had loaded no image, the loop would have checked nothing and still passed.
    EXPECT_GT(loadedByTheScript, 0);
}

TEST(ProductInterfaceScript, ABankInstalledWhileNoneIsOpenOpensWithARescanAndListsItsMapsByName)
{
    Product product;
    EXPECT_EQ(product.component("SampleMapSelector")->get("items").toString(), "");

    // A bank of two maps, written in the other order than their names.
    const auto folder = FrontendHandler::getAppDataDirectory().getChildFile(ExpansionHandler::expansionsFolderName).getChildFile("Late");
    // Written after the product was created, so nothing it read at its start can contain this
    // bank. Only the refresh below can bring it in.
    ASSERT_TRUE(folder.getChildFile("SampleMaps").createDirectory());
    ASSERT_TRUE(folder.getChildFile("expansion_info.xml").replaceWithText("<ExpansionInfo Name=\"Late Bank\"/>\n"));

    for (const auto* name : { "Second", "First" })
        ASSERT_TRUE(folder.getChildFile("SampleMaps").getChildFile(juce::String(name) + ".xml")
                        .replaceWithText("<samplemap ID=\"" + juce::String(name) + "\" SaveMode=\"0\"/>\n"));

    // One click has to do two things: find the new folder and, as no bank is open yet, open what
    // it found.
    product.change("RefreshBanks", 1);
    auto* current = product.processor->getExpansionHandler().getCurrentExpansion();
    ASSERT_NE(current, nullptr);
    // The name comes from the info file; the folder itself is called "Late".
    EXPECT_EQ(current->getName(), "Late Bank");
    EXPECT_EQ(product.component("SampleMapSelector")->get("items").toString(), "First\nSecond");
    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
    // The bank lies in the application data directory and not in a temporary folder. Left there,
    // it would be found by products created later, and the first check of this test would no
    // longer see an empty list.
    folder.deleteRecursively();
}

namespace
{
// Finds the host parameter that belongs to a script control; its id is the control's name.
// Parameters of other types are passed over, and an unknown id gives null.
ScriptedControlAudioParameter* hostParameter(FrontendProcessor& p, const juce::String& id)
{
    for (auto* parameter : p.getParameters())
        if (auto* s = dynamic_cast<ScriptedControlAudioParameter*>(parameter); s != nullptr && s->getParameterID() == id)
            return s;

    return nullptr;
}
} // namespace

TEST(ProductInterfaceScript, TheHighPassKnobIsInHertzAndItsHostValueIsTheParameters)
{
    Product product;
    product.change("Slot1Selector", project::Factory::getNetworkIds().indexOf("Filter") + 2);
    ASSERT_EQ(product.slot(1)->getCurrentEffectId(), "Filter");
    auto* knob = product.component("Slot1Knob1");
    auto* host = hostParameter(*product.processor, "Slot1Knob1");
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(host, nullptr);

    // The filter's map of its 0..1 high-pass: the knob shows the frequency it gives.
    const auto hertzOf = [](double v) { return 20.0 + 19980.0 * std::pow(v, 1.0 / 0.323803); };
    EXPECT_EQ(knob->get("mode").toString(), "Frequency");
    EXPECT_NEAR((double) knob->get("min"), 20.0, 1e-6);
    EXPECT_NEAR((double) knob->get("max"), 20000.0, 1e-6);
    EXPECT_NEAR((double) knob->getValue(), 20.0, 1e-3) << "the parameter's default, 0";

    struct Case
    {
        double hertz;
        const char* text;
    };

    // Turned on screen, the knob sets the parameter to where its frequency lies on the map, and
    // the host's value is the parameter's.
    for (const auto& c : { Case { 1000.0, "1.0 kHz" }, Case { 120.0, "120 Hz" }, Case { 20000.0, "20.0 kHz" } })
    {
        product.change("Slot1Knob1", c.hertz);
        const auto v = (double) product.slot(1)->getAttribute(0);
        // The parameter is a float, so the way back to hertz is not exact and the tolerance grows
        // with the frequency: 0.1 Hz at 1000 Hz, 2 Hz at 20000 Hz. As an example, 1000 Hz lies at
        // about 0.377 on the parameter's scale.
        EXPECT_NEAR(hertzOf(v), c.hertz, c.hertz * 1.0e-4) << c.text;
        // The host side is updated later than the knob's callback, so its value is polled while
        // messages run.
        ASSERT_TRUE(test::pumpUntil([&] { return std::abs(host->getValue() - v) < 1.0e-4; }, 3000)) << c.text << ": " << host->getValue();
        EXPECT_EQ(host->getText(host->getValue(), 100), c.text);
    }

    // The host's 0..1 is the parameter's value too.
    host->setValue(0.5f);
    ASSERT_TRUE(test::pumpUntil([&] { return std::abs(product.slot(1)->getAttribute(0) - 0.5f) < 1.0e-3f; }, 3000))
        << product.slot(1)->getAttribute(0);
    // The middle of the parameter is far from the middle of the frequencies: 0.5 gives about 2369
    // Hz.
    EXPECT_NEAR((double) knob->getValue(), hertzOf(0.5), 1.0);
    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
}

TEST(ProductInterfaceScript, TheGatesActiveIsASwitchForTheHost)
{
    Product product;
    product.change("Slot1Selector", project::Factory::getNetworkIds().indexOf("Gate") + 2);
    ASSERT_EQ(product.slot(1)->getCurrentEffectId(), "Gate");
    auto* host = hostParameter(*product.processor, "Slot1Knob3");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->getName(100), "Slot 1 Active");
    // Read before the host has written anything, so this is the state in which the gate is loaded.
    EXPECT_EQ(host->getCurrentValueAsText(), "On");

    // Off at the middle and below, on above it, as the host reads it.
    for (const auto [value, on] : { std::pair { 0.5f, false }, std::pair { 0.51f, true }, std::pair { 0.2f, false }, std::pair { 1.0f, true } })
    {
        // The gate starts switched on and the four values go off, on, off, on. Every write
        // therefore has to change attribute 4, and the wait cannot succeed on what the previous
        // case left behind.
        host->setValue(value);
        ASSERT_TRUE(test::pumpUntil([&] { return product.slot(1)->getAttribute(4) == (on ? 1.0f : 0.0f); }, 3000))
            << value << ": " << product.slot(1)->getAttribute(4);
        EXPECT_EQ(host->getText(value, 100), on ? "On" : "Off") << value;
        // The texts lead back to the two ends, 1 and 0, and not to the value that was written,
        // such as 0.51.
        EXPECT_EQ(host->getValueForText(on ? "On" : "Off"), on ? 1.0f : 0.0f);
    }

    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
}

TEST(ProductInterfaceScript, TheMainControlsArePublishedToTheHostWithTheirNamesAndRanges)
{
    Product product;
    juce::StringArray ids, names;

    for (auto* parameter : product.processor->getParameters())
        if (auto* s = dynamic_cast<ScriptedControlAudioParameter*>(parameter))
        {
            ids.add(s->getParameterID());
            names.add(s->getName(100));
        }

    juce::StringArray expectedIds { "SampleStartKnob", "SampleEndKnob", "LoopButton", "MasterGainFader", "MasterWidthFader" };
    juce::StringArray expectedNames { "Sample Start", "Sample End", "Sample Loop", "Master Gain", "Master Width" };

    // The lists are compared in order, because the position of a parameter matters as much as its
    // id. After the 5 main controls each slot adds a bypass and 5 knobs, which makes 5 + 9 * 6 =
    // 59 parameters. The knobs are all published although the slots are still empty, under neutral
    // names.
    for (int slot = 1; slot <= 9; ++slot)
    {
        expectedIds.add("Slot" + juce::String(slot) + "Bypass");
        expectedNames.add("Slot " + juce::String(slot) + " Bypass");

        for (int k = 1; k <= 5; ++k)
        {
            expectedIds.add("Slot" + juce::String(slot) + "Knob" + juce::String(k));
            expectedNames.add("Slot " + juce::String(slot) + " Knob " + juce::String(k));
        }
    }

    EXPECT_EQ(ids.joinIntoString(", "), expectedIds.joinIntoString(", "));
    EXPECT_EQ(names.joinIntoString(", "), expectedNames.joinIntoString(", "));

    // The normalised value is on the host's 0..1 scale, while the default is in the control's own
    // units, such as decibels or percent.
    struct Case
    {
        const char* id;
        float normalised;
        const char* text;
        const char* label;
        float defaultValue;
    };

    // The master gain puts -12 dB at the middle of its travel.
    const Case cases[] = {
        { "MasterGainFader", 0.0f, "-60.00", " dB", -2.5f }, { "MasterGainFader", 0.5f, "-12.00", " dB", -2.5f },
        { "MasterGainFader", 1.0f, "12.00", " dB", -2.5f },  { "MasterWidthFader", 0.5f, "100", "%", 100.0f },
        { "SampleStartKnob", 0.25f, "25", "%", 0.0f },       { "SampleEndKnob", 1.0f, "100", "%", 1.0f },
        { "LoopButton", 1.0f, "On", "", 0.0f },              { "Slot3Bypass", 0.0f, "Off", "", 0.0f },
        { "LoopButton", 0.5f, "Off", "", 0.0f },             { "Slot3Bypass", 0.5f, "Off", "", 0.0f },
        { "LoopButton", 0.51f, "On", "", 0.0f },
    };

    for (const auto& c : cases)
    {
        auto* p = hostParameter(*product.processor, c.id);
        ASSERT_NE(p, nullptr) << c.id;
        // Asks for the text of a value without setting it, so the cases do not affect one another.
        EXPECT_EQ(p->getText(c.normalised, 100), c.text) << c.id << " at " << c.normalised;
        EXPECT_EQ(p->getLabel(), c.label) << c.id;
        EXPECT_TRUE(p->isAutomatable()) << c.id;
        // The parameter keeps its default on the 0..1 scale, so it has to go through the range
        // before it can be compared with a value such as -2.5 dB.
        EXPECT_NEAR(p->getRange().convertFrom0to1(p->getDefaultValue()), c.defaultValue, 1.0e-4) << c.id;
    }

    EXPECT_TRUE(hostParameter(*product.processor, "LoopButton")->isBoolean());
    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
}

TEST(ProductInterfaceScript, ASlotKnobsParameterKeepsItsIdAndFollowsTheEffectsParameter)
{
    Product product;
    auto* knob = hostParameter(*product.processor, "Slot1Knob2");
    auto* unused = hostParameter(*product.processor, "Slot1Knob5");
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(unused, nullptr);
    // Remembered to show that loading an effect changes neither the place of the parameter in the
    // host's list nor its id, only the name and the range.
    const int position = product.processor->getParameters().indexOf(knob);

    product.change("Slot1Selector", project::Factory::getNetworkIds().indexOf("Delay") + 2);
    ASSERT_EQ(product.slot(1)->getCurrentEffectId(), "Delay");

    // The delay's second parameter is its mix; a delay has three, so the fifth knob shows none.
    EXPECT_EQ(knob->getParameterID(), "Slot1Knob2");
    EXPECT_EQ(knob->getName(100), "Slot 1 Mix");
    EXPECT_EQ(unused->getName(100), "Slot 1 Knob 5");
    EXPECT_EQ(product.processor->getParameters().indexOf(knob), position);
    // The range is the one the knob has now, that of the delay's mix, so the 0..1 value converts
    // into the mix's own units.
    EXPECT_NEAR(knob->getRange().convertFrom0to1(knob->getValue()), 0.35f, 1.0e-4) << "the knob's value is the mix's default";
    EXPECT_NEAR(knob->getRange().convertFrom0to1(knob->getDefaultValue()), 0.35f, 1.0e-4);

    // Host automation of the knob reaches the effect's parameter and the knob on screen.
    knob->setValue(knob->getRange().convertTo0to1(0.8f));
    // The host wrote 0.8 of the mix after converting it to 0..1. Attribute 1 arrives later, and
    // the knob on screen is read once it has.
    ASSERT_TRUE(test::pumpUntil([&] { return std::abs(product.slot(1)->getAttribute(1) - 0.8f) < 1.0e-4f; }, 3000));
    EXPECT_NEAR((double) product.component("Slot1Knob2")->getValue(), 0.8, 1.0e-4);

    // Another effect renames the same parameter; an empty slot gives the neutral name back.
    product.change("Slot1Selector", project::Factory::getNetworkIds().indexOf("Reverb") + 2);
    ASSERT_EQ(product.slot(1)->getCurrentEffectId(), "Reverb");
    // The expected name is put together from the label on screen, so the test does not fix what
    // the reverb calls its second parameter. The next check makes sure that it is not simply the
    // delay's name left over.
    EXPECT_EQ(knob->getName(100), "Slot 1 " + product.component("Slot1Knob2")->get("text").toString());
    EXPECT_NE(knob->getName(100), "Slot 1 Mix");

    product.change("Slot1Selector", 1);
    EXPECT_EQ(knob->getName(100), "Slot 1 Knob 2");
    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
}

TEST(ProductInterfaceScript, HostAutomationOfTheMasterAndSampleControlsMovesTheControlsAndTheModules)
{
    Product product;
    auto* master = Processor::findProcessorWithId(product.processor->getMainSynthChain(), "Master Gain");
    ASSERT_NE(master, nullptr);
    const int gain = master->getParameterIndexForIdentifier("Gain");
    const int width = master->getParameterIndexForIdentifier("Width");

    // Four writes are made before any message is pumped, so none may displace another. On the
    // controls' scales they are -12 dB, a width of 50 (a quarter of 0 to 200), bypass on and a
    // sample end at half the file.
    hostParameter(*product.processor, "MasterGainFader")->setValue(0.5f);
    hostParameter(*product.processor, "MasterWidthFader")->setValue(0.25f);
    hostParameter(*product.processor, "Slot2Bypass")->setValue(1.0f);
    hostParameter(*product.processor, "SampleEndKnob")->setValue(0.5f);

    // The gain and the bypass are waited for; the width and the controls on screen have to be up
    // to date by then.
    ASSERT_TRUE(test::pumpUntil([&] { return std::abs(master->getAttribute(gain) + 12.0f) < 1.0e-3f; }, 3000));
    ASSERT_TRUE(test::pumpUntil([&] { return product.slot(2)->isBypassed(); }, 3000));
    EXPECT_NEAR(master->getAttribute(width), 50.0f, 1.0e-3f);
    EXPECT_NEAR((double) product.component("MasterGainFader")->getValue(), -12.0, 1.0e-3);
    EXPECT_NEAR((double) product.component("SampleEndKnob")->getValue(), 0.5, 1.0e-3);
    EXPECT_EQ((int) product.component("Slot2Bypass")->getValue(), 1);

    // The host reads back what it wrote.
    EXPECT_NEAR(hostParameter(*product.processor, "MasterGainFader")->getValue(), 0.5f, 1.0e-4f);
    EXPECT_NEAR(hostParameter(*product.processor, "Slot2Bypass")->getValue(), 1.0f, 1.0e-6f);
    EXPECT_EQ(product.sink.get().joinIntoString("\n").toStdString(), "");
}
