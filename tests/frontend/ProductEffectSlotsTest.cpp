/*
 * Drives the product's nine effect slots from a script and compares what the script sees with the
 * modules behind it. A rig builds the product from its embedded data, adds a tone generator and a
 * script processor to the root chain, compiles snippets and hands back the script's global r. The
 * first test runs a whole cycle of loading, changing and clearing in one script and checks the
 * rows afterwards. The second loads an effect by script, renders audio through it and then
 * compares levels, so compiling has to come before rendering.
 */
#include "scripting/processor/ScriptProcessorRig.h"

#include "frontend/FrontendProcessor.h"
#include "modules/core/ProcessorHelpers.h"
#include "modules/effects/HardcodedMasterFX.h"
#include "modules/synths/ModulatorSynthChain.h"

#include <regex>
#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace product_slots_test
{
/** The product's module tree with one more script processor in the root's MIDI chain. */
struct ProductRig
{
    ProductRig()
    {
        product.reset(createFrontendProcessorFromEmbeddedData());

        // A generator that sounds without samples: 1 on the left, the pitch factor on the right.
        tone = new ProbeSynth(product.get(), "Tone", 8);
        product->getMainSynthChain()->getHandler()->add(tone, nullptr);
        // Called with the tone already in the chain; 512 is also the length of the blocks that
        // renderBlocks sends.
        product->prepareToPlay(48000.0, 512);
        script = new JavascriptMidiProcessor(product.get(), "SlotProbe");
        product->getMainSynthChain()->getMidiChain()->getHandler()->add(script, nullptr);
    }

    ~ProductRig() { product->releaseResources(); }

    juce::var compile(const juce::String& onInit)
    {
        EXPECT_TRUE(script->splitScriptIntoSnippets(scriptText(onInit)));
        std::optional<JavascriptProcessor::SnippetResult> result;
        script->compileScript([&](const JavascriptProcessor::SnippetResult& r) { result = r; });
        // The completion may come later than the call, so messages are pumped for up to 20
        // seconds. The callback writes into a local of this function, which is why the wait
        // happens here.
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, 20000)) << "no completion";
        EXPECT_TRUE(result.has_value() && result->r.wasOk()) << (result ? result->r.getErrorMessage() : juce::String());
        // Without an engine this is an empty var, which the isArray check of the first test then
        // reports.
        return script->getScriptEngine() != nullptr ? script->getScriptEngine()->getRootObject()->getProperty("r") : juce::var();
    }

    /** Host blocks with a note each, on a thread of its own (the message thread is never an
        audio thread). */
    void renderBlocks(int numBlocks)
    {
        std::thread audio([&] {
            for (int b = 0; b < numBlocks; ++b)
            {
                juce::AudioSampleBuffer buffer(2, 512);
                buffer.clear();

                juce::MidiBuffer midi;
                // The keys climb from 48 and wrap after 24 blocks, staying within 48 to 71. No
                // note-off is sent.
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + b % 24, (uint8_t) 100), 0);
                product->processBlock(buffer, midi);
            }
        });
        // Joined before returning, so a caller reads the modules' values with no block still being
        // rendered.
        audio.join();
    }

    HardcodedMasterFX* slot(int i) const
    {
        // The index counts from 1, as in the module ids. The result is null when the module found
        // is of another type.
        return dynamic_cast<HardcodedMasterFX*>(ProcessorHelpers::findProcessorWithId(product->getMainSynthChain(), "HardcodedMasterFX" + juce::String(i)));
    }

    std::unique_ptr<FrontendProcessor> product;
    JavascriptMidiProcessor* script = nullptr;
    ProbeSynth* tone = nullptr;
};
} // namespace product_slots_test

using namespace product_slots_test;

TEST(ProductEffectSlots, EachOfTheNineSlotsListsLoadsAndClearsTheCompiledNetworks)
{
    ProductRig rig;

    // Each slot pushes one row, and the checks below read it by position: 0 the list, 1 the loaded
    // id, 2 the handle's id, 3 the value set, 4 the exported state, 5 the value after garbage, 6
    // the id after an unknown name, 7 the id after clearing, 8 the old handle's id.
    const auto r = rig.compile(R"(
var r = [];

for (var i = 1; i <= 9; i++)
{
    var slot = Synth.getSlotFX("HardcodedMasterFX" + i);
    var list = slot.getModuleList();
    var fx = slot.setEffect("Delay");
    var loaded = slot.getCurrentEffectId();
    var again = slot.setEffect("Delay").getId();
    fx.setAttribute(1, 0.123456789);
    var value = fx.getAttribute(1);
    var state = fx.exportState();
    fx.restoreState("garbage");
    var afterGarbage = fx.getAttribute(1);
    slot.setEffect("Unknown");
    var unknown = slot.getCurrentEffectId();
    slot.setEffect("Delay");
    slot.setEffect(" - ");
    r.push([list, loaded, again, value, state, afterGarbage, unknown, slot.getCurrentEffectId(), fx.getId()]);
}
)");

    ASSERT_TRUE(r.isArray());
    ASSERT_EQ(r.size(), 9);

    const juce::StringArray expectedList { "Chorus", "Delay", "Filter", "Gate", "Reverb", "Saturation", "Tone", "Width", "Wobble" };

    for (int i = 0; i < 9; ++i)
    {
        const auto& row = r[i];
        const auto slotId = "HardcodedMasterFX" + juce::String(i + 1);

        juce::StringArray list;
        for (const auto& v : *row[0].getArray())
            list.add(v.toString());

        EXPECT_EQ(list, expectedList) << slotId;
        EXPECT_EQ(row[1].toString(), "Delay") << slotId;
        EXPECT_EQ(row[2].toString(), slotId) << "the effect handle of a network slot is the slot";
        // The script's double is narrowed to a float on its way through the module. The literal on
        // the right is rounded the same way, so the comparison can be exact.
        EXPECT_EQ((double) row[3], (double) 0.123456789f) << slotId << ": a 32-bit float";
        // Only the start is pinned down: digits and a dot, the form in which juce::MemoryBlock
        // writes its size before the data.
        EXPECT_TRUE(std::regex_search(row[4].toString().toStdString(), std::regex("^[0-9]+\\."))) << slotId;
        EXPECT_EQ((double) row[5], (double) row[3]) << slotId << ": garbage restores nothing";
        EXPECT_EQ(row[6].toString(), "") << slotId;
        EXPECT_EQ(row[7].toString(), "") << slotId << ": \" - \" leaves the slot without a network";
        // The handle was taken before the slot was cleared and still answers with the slot's id.
        EXPECT_EQ(row[8].toString(), slotId);

        ASSERT_NE(rig.slot(i + 1), nullptr);
        EXPECT_FALSE(rig.slot(i + 1)->hasNetwork()) << slotId;
    }
}

TEST(ProductEffectSlots, TheLevelOfASlotIsItsOutputPeakAfterTheLastBlock)
{
    ProductRig rig;
    // All three are globals, because the execute call further down uses them again; r gets its
    // value only there, after the audio has run.
    rig.compile("var slot = Synth.getSlotFX(\"HardcodedMasterFX1\"); var fx = slot.setEffect(\"Width\"); var r;");

    rig.renderBlocks(8);

    auto* fx = rig.slot(1);
    ASSERT_NE(fx, nullptr);
    ASSERT_TRUE(fx->hasNetwork());

    rig.script->setObjectCreationAllowed(false);
    ASSERT_TRUE(rig.script->getScriptEngine()->execute("r = [fx.getCurrentLevel(true), fx.getCurrentLevel(false)];").wasOk());
    const auto r = rig.script->getScriptEngine()->getRootObject()->getProperty("r");
    // No block is rendered between the script's reading and this one, so both must give exactly
    // the same peaks.
    const auto values = fx->getDisplayValues();

    EXPECT_EQ((double) r[0], (double) values.outL);
    EXPECT_EQ((double) r[1], (double) values.outR);
    // Without this check two silent channels would pass the comparisons above.
    EXPECT_GT(values.outL, 0.0f) << "the tone reached the slot";
}
