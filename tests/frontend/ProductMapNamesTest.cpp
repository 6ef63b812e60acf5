#include <gtest/gtest.h>

#include "common/TestHelpers.h"
#include "controller/files/FrontendHandler.h"
#include "controller/presets/UserPresetHandler.h"
#include "controller/services/OverlayMessages.h"
#include "frontend/FrontendProcessor.h"
#include "frontend/FrontendTestHelpers.h"
#include "modules/core/Processor.h"
#include "modules/synths/ModulatorSynthChain.h"
#include "pools/expansion/ExpansionHandler.h"
#include "presets/UserPresetIO.h"
#include "sampler/SamplePropertyIds.h"
#include "sampler/maps/SampleMap.h"
#include "sampler/module/ModulatorSampler.h"
#include "scripting/api/ScriptingApiEngine.h"
#include "scripting/api/ScriptingApiSampler.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/content/ProcessorWithScriptingContent.h"
#include "scripting/content/ScriptContent.h"
#include "scripting/processor/ScriptMidiProcessor.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
/** The product as the plug-in creates it, its sampler and the interface's "Sampler" object for it. */
struct NamedMapProduct
{
    NamedMapProduct()
        : processor(createFrontendProcessorFromEmbeddedData()),
          sampler(dynamic_cast<ModulatorSampler*>(Processor::findProcessorWithId(processor->getMainSynthChain(), "Sampler"))),
          script(dynamic_cast<JavascriptMidiProcessor*>(Processor::findProcessorWithId(processor->getMainSynthChain(), "Interface")))
    {
        if (sampler != nullptr && script != nullptr)
            samplerObject = new ScriptingApi::Sampler(script, sampler);
    }

    ScriptingApi::Content::ScriptComponent* component(const char* name) const
    {
        return processor->getInterfaceContentProcessor()->getScriptingContent()->getComponentWithName(juce::Identifier(name));
    }

    /** A user's click on a button of the interface: its value, then its callback. */
    void click(const char* name) const
    {
        auto* c = component(name);
        ASSERT_NE(c, nullptr) << name;
        c->setValue(1);
        processor->getInterfaceContentProcessor()->controlCallback(c, 1);
    }

    juce::String mapReference() const { return sampler->getSampleMap()->getReference().getReferenceString(); }

    /** Waits until the sampler plays the map of that reference with its zones loaded. */
    bool waitForMap(const juce::String& reference, int numZones) const
    {
        return pumpUntil([&] {
            const juce::ScopedLock sl(sampler->getSynthLock());
            return mapReference() == reference && sampler->getNumZones() == numZones;
        }, 5000);
    }

    /** What the user is told of the map: the sampler's missing-map message and the overlay's. */
    juce::String toldAbout() const
    {
        pumpMessages(50);
        return sampler->getMissingSampleMapMessage() + " | " + juce::String(processor->getCurrentOverlayState()) + " "
               + processor->getCurrentOverlayMessage();
    }

    std::unique_ptr<FrontendProcessor> processor;
    ModulatorSampler* sampler = nullptr;
    JavascriptMidiProcessor* script = nullptr;
    juce::ReferenceCountedObjectPtr<ScriptingApi::Sampler> samplerObject;
};

/** A bank below the product's expansions folder: its maps one zone each, of a constant WAV of the
    given length beside them, so that a map's zone count and length tell which one plays. */
struct NamedMapBank
{
    NamedMapBank(const juce::String& folderName, const juce::String& bankName) : name(bankName)
    {
        root = FrontendHandler::getAppDataDirectory().getChildFile(ExpansionHandler::expansionsFolderName).getChildFile(folderName);
        root.deleteRecursively();
        EXPECT_TRUE(root.getChildFile("SampleMaps").createDirectory());
        EXPECT_TRUE(root.getChildFile("Samples").createDirectory());
        EXPECT_TRUE(root.getChildFile("expansion_info.xml").replaceWithText("<ExpansionInfo Name=\"" + bankName + "\"/>\n"));
    }

    ~NamedMapBank() { root.deleteRecursively(); }

    juce::String reference(const juce::String& map) const { return "{EXP::" + name + "}" + map; }

    /** Writes the map "<map>.xml" with one zone on key 60. */
    void writeMap(const juce::String& map, int numFrames) const
    {
        const auto wav = root.getChildFile("Samples").getChildFile(juce::String(numFrames) + ".wav");
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> w(format.createWriterFor(new juce::FileOutputStream(wav), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> b(1, numFrames);
        juce::FloatVectorOperations::fill(b.getWritePointer(0), 0.25f, numFrames);
        ASSERT_TRUE(w != nullptr && w->writeFromAudioSampleBuffer(b, 0, numFrames));
        w.reset();

        juce::ValueTree tree("samplemap");
        tree.setProperty("ID", map, nullptr);
        tree.setProperty("SaveMode", 0, nullptr);
        juce::ValueTree s("sample");
        s.setProperty(SamplePropertyIds::FileName, wav.getFullPathName(), nullptr);
        s.setProperty(SamplePropertyIds::Root, 60, nullptr);
        s.setProperty(SamplePropertyIds::LoKey, 60, nullptr);
        s.setProperty(SamplePropertyIds::HiKey, 60, nullptr);
        s.setProperty(SamplePropertyIds::LoVel, 0, nullptr);
        s.setProperty(SamplePropertyIds::HiVel, 127, nullptr);
        tree.appendChild(s, nullptr);
        ASSERT_TRUE(root.getChildFile("SampleMaps").getChildFile(map + ".xml").replaceWithText(tree.toXmlString()));
    }

    juce::String name;
    juce::File root;
};

int namedMapSampleEnd(ModulatorSampler& s)
{
    const juce::ScopedLock sl(s.getSynthLock());
    return s.getNumZones() > 0 ? (int) s.getZone(0)->getSampleProperty(SamplePropertyIds::SampleEnd) : -1;
}
} // namespace

// The demo's kits carry dots in their names ("The Black Pearl 1.0"): a name is a map's or a
// preset's whole name, its file the name with the extension after it. Chosen, restored from a
// host's state, and saved and loaded as a preset of the same name, each plays its own map, and
// nothing tells the user of a missing map.
TEST(ProductMapNames, NamesWithDotsLoadRestoreAndComeBackInPresetsWithoutAMissingMapMessage)
{
    const char* names[] = { "The Black Pearl 1.0", "Millo-Drums_v.1", "a.b.c", "Trailing.", "Plain" };
    NamedMapBank bank("Dotted", "Dotted Bank");
    int frames = 1000;

    for (const auto* name : names)
        bank.writeMap(name, frames += 100);

    bank.writeMap("Other", 500);

    NamedMapProduct product;
    ASSERT_NE(product.sampler, nullptr);
    ASSERT_NE(product.samplerObject, nullptr);
    ASSERT_NE(product.processor->getExpansionHandler().getExpansionFromName("Dotted Bank"), nullptr);

    const auto presets = FrontendHandler::getUserPresetDirectory();
    const auto other = bank.reference("Other");
    frames = 1000;

    for (const auto* name : names)
    {
        SCOPED_TRACE(name);
        const auto reference = bank.reference(name);
        const int length = frames += 100;

        // Chosen as the interface's map selector chooses it.
        product.samplerObject->loadSampleMap(reference);
        ASSERT_TRUE(product.waitForMap(reference, 1)) << product.mapReference();
        EXPECT_EQ(namedMapSampleEnd(*product.sampler), length);
        EXPECT_EQ(product.toldAbout(), " | 0 ");

        // A host's session: saved, another map chosen, reopened.
        const auto chunk = chunkOf(*product.processor);
        product.samplerObject->loadSampleMap(other);
        ASSERT_TRUE(product.waitForMap(other, 1));
        product.processor->setStateInformation(chunk.getData(), (int) chunk.getSize());
        EXPECT_TRUE(product.waitForMap(reference, 1)) << product.mapReference();
        EXPECT_EQ(namedMapSampleEnd(*product.sampler), length);
        EXPECT_EQ(product.toldAbout(), " | 0 ");

        // A preset of the map's name, saved and then loaded by that name as a script does.
        auto& handler = product.processor->getUserPresetHandler();
        const auto presetFile = UserPresetIO::getPresetFileForName(presets, name);
        ASSERT_TRUE(UserPresetIO::writeUserPreset(handler, presetFile, false).wasOk());
        EXPECT_EQ(presetFile.getFileName(), juce::String(name) + ".preset");
        product.samplerObject->loadSampleMap(other);
        ASSERT_TRUE(product.waitForMap(other, 1));

        const auto byName = ScriptingApi::Engine::getUserPresetFile(presets, name);
        EXPECT_EQ(byName.getFullPathName(), presetFile.getFullPathName());
        EXPECT_TRUE(UserPresetIO::loadUserPreset(handler, byName).wasOk());
        EXPECT_TRUE(product.waitForMap(reference, 1)) << product.mapReference();
        EXPECT_EQ(product.toldAbout(), " | 0 ");

        presetFile.deleteFile();
    }
}

// A bank rebuilt on disk with fewer maps, as the demo tool's "--replace" rebuilds one: RESCAN lists
// the maps the bank holds now, and a map that has gone, picked from the list shown before the
// rescan or named by a saved session, is named as gone instead of failing for want of its samples.
TEST(ProductMapNames, RescanReadsARebuiltBankAgainAndAMapThatHasGoneIsNamedAsGone)
{
    auto bank = std::make_unique<NamedMapBank>("Rebuilt", "Rebuilt Bank");
    bank->writeMap("Kit 1.0", 1100);
    bank->writeMap("Kit 2.0", 1200);
    bank->writeMap("Keeper", 1300);

    NamedMapProduct product;
    ASSERT_NE(product.sampler, nullptr);
    product.click("RefreshBanks");
    ASSERT_TRUE(product.processor->getExpansionHandler().setCurrentExpansion("Rebuilt Bank"));
    product.click("RefreshBanks");
    auto* selector = product.component("SampleMapSelector");
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->get("items").toString(), "Keeper\nKit 1.0\nKit 2.0");

    product.samplerObject->loadSampleMap(bank->reference("Kit 1.0"));
    ASSERT_TRUE(product.waitForMap(bank->reference("Kit 1.0"), 1));
    const auto session = chunkOf(*product.processor);
    product.samplerObject->loadSampleMap(bank->reference("Keeper"));
    ASSERT_TRUE(product.waitForMap(bank->reference("Keeper"), 1));

    // Rebuilt whole with one map; its samples go with the others.
    bank.reset();
    bank = std::make_unique<NamedMapBank>("Rebuilt", "Rebuilt Bank");
    bank->writeMap("Keeper", 1300);

    auto toldGone = [&](const char* map) {
        pumpMessages(300);
        const auto told = product.toldAbout();
        return told.contains("has no sample map \"" + juce::String(map) + "\"")
               && product.processor->getCurrentOverlayState() == DeactiveOverlayState::ErrorMessage;
    };

    // Picked from the list shown before the rescan: the map that plays stays.
    product.processor->getInterfaceContentProcessor()->controlCallback(selector, 3);
    EXPECT_TRUE(toldGone("Kit 2.0")) << product.toldAbout();
    EXPECT_EQ(product.mapReference(), bank->reference("Keeper"));
    EXPECT_EQ(namedMapSampleEnd(*product.sampler), 1300);

    product.click("RefreshBanks");
    EXPECT_EQ(selector->get("items").toString(), "Keeper");

    // A session saved with a map that has gone since.
    product.processor->setStateInformation(session.getData(), (int) session.getSize());
    EXPECT_TRUE(toldGone("Kit 1.0")) << product.toldAbout();
    EXPECT_EQ(namedMapSampleEnd(*product.sampler), -1);
    EXPECT_FALSE(consoleContains(*product.processor, "could not be located"));

    // What the bank still holds plays.
    product.samplerObject->loadSampleMap(bank->reference("Keeper"));
    EXPECT_TRUE(product.waitForMap(bank->reference("Keeper"), 1)) << product.mapReference();
    EXPECT_EQ(product.sampler->getMissingSampleMapMessage(), "");
}
