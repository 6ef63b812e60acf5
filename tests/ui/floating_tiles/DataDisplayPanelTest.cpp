/*
 * Runs the waterfall, waveform, envelope graph and plotter panels against a small module tree and
 * checks that each finds its data, takes its colours and lets go of modules that disappear. Data
 * flows in two ways: the waterfall pulls its state through a callback whenever it is asked, while
 * modulators push control-rate values into the queue of the plotter connected to them. Much of the
 * code is therefore about lifetimes, as a tile, its display and its module can each go first.
 * DisplayRig builds the tree, and the tests make tiles on it from JSON.
 */
#include "modules/synths/TestSynthFixtures.h"
#include "common/RealtimeGuard.h"
#include "common/TestHelpers.h"
#include "modules/effects/AnalyserEffect.h"
#include "modules/effects/EmptyFX.h"
#include "modules/synths/wavetable/WavetableSound.h"
#include "scripting/graphics/ScriptedLookAndFeel.h"
#include "modules/synths/wavetable/WavetableSynth.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "toolkit_gui/GuiTestSupport.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/AhdsrGraphPanel.h"
#include "ui/floating_tiles/panels/PlotterPanel.h"
#include "ui/floating_tiles/panels/WaterfallPanel.h"
#include "ui/floating_tiles/panels/WaveformPanel.h"
#include "ui/widgets/AhdsrGraph.h"
#include "ui/widgets/Plotter.h"
#include "ui/widgets/WaterfallComponent.h"
#include "ui/widgets/WaveformComponent.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mivo::test
{
namespace
{
/** A master effect that broadcasts one sine table as its waveform. */
class SineSource : public MasterEffectProcessor,
                   public WaveformComponent::Broadcaster
{
public:
    SineSource(MainController* mc, const juce::String& id) : MasterEffectProcessor(mc, id)
    {
        finaliseModulationChains();

        // The table holds one full period without repeating its first value: index 32 is 1, index
        // 64 is about 0, index 96 is -1, and index 128 would be the start again.
        for (int i = 0; i < 128; ++i)
            table[i] = std::sin(juce::MathConstants<float>::twoPi * (float) i / 128.0f);
    }

    juce::Identifier getType() const override { return "SineSource"; }
    juce::String getName() const override { return "Sine"; }
    juce::String getDescription() const override { return {}; }
    float getAttribute(int) const override { return 0.0f; }
    void setInternalAttribute(int, float) override {}
    bool hasTail() const override { return false; }
    void applyEffect(juce::AudioSampleBuffer&, int, int) override {}

    // Hands out a pointer into the member table, so the caller may use it only while this effect
    // lives. The index is ignored because there is just one table, and the sine peaks at 1, hence
    // the normalising value of 1.
    void getWaveformTable(int, const float** t, int& numValues, float& normalizeValue) override
    {
        *t = table;
        numValues = 128;
        normalizeValue = 1.0f;
    }

    float table[128] = {};
};

// Lays the tables end to end in one channel, 64 samples each, so three tables take 192 samples.
// The caller passes the new sound straight to addSound(). The number of tables differs between the
// sounds of the rig, which lets a test tell them apart.
WavetableSound* makeWavetable(int rootNote, int numTables)
{
    juce::AudioSampleBuffer tables(1, 64 * numTables);

    for (int i = 0; i < tables.getNumSamples(); ++i)
        tables.setSample(0, i, std::sin((float) i * 0.1f));

    return new WavetableSound(tables, 64, rootNote);
}

/** A root chain with a wavetable synthesiser holding two wavetable sounds (notes 48 and 60), and
    a probe generator with a stepped LFO and an envelope in its chains and a sine source and an
    analyser in its effects. */
struct DisplayRig : public ::testing::Test, public ProbeRigOf<RootController>
{
    DisplayRig()
    {
        wavetable = new WavetableSynth(&mc, "Wavetable", 4);
        // Clearing first makes the two sounds below index 0 and index 1, whatever the synthesiser
        // started with.
        wavetable->clearSounds();
        wavetable->addSound(makeWavetable(48, 4));
        wavetable->addSound(makeWavetable(60, 3));
        mc.root.getHandler()->add(wavetable, nullptr);
        // The probe has to exist before the lines below can fill its pitch, gain and effect
        // chains.
        addProbe();
        lfo = addPitch(new SteppedLfo(&mc, "LFO", Modulation::PitchMode));
        envelope = addGain(new LinearEnvelope(&mc, "Envelope", 8, Modulation::GainMode, 4, 4));
        source = new SineSource(&mc, "Sine");
        analyser = new AnalyserEffect(&mc, "Analyser");
        synth->getEffectChain()->getHandler()->add(source, nullptr);
        synth->getEffectChain()->getHandler()->add(analyser, nullptr);
    }

    std::unique_ptr<FloatingTile> makeTile(const juce::String& json)
    {
        auto t = std::make_unique<FloatingTile>(&mc, nullptr, juce::JSON::parse(json));
        t->setSize(300, 200);
        return t;
    }

    template <class P>
    static P* panelOf(FloatingTile& t)
    {
        auto* p = dynamic_cast<P*>(t.getPanel());
        EXPECT_NE(p, nullptr);
        return p;
    }

    WavetableSynth* wavetable = nullptr;
    SteppedLfo* lfo = nullptr;
    LinearEnvelope* envelope = nullptr;
    SineSource* source = nullptr;
    AnalyserEffect* analyser = nullptr;
};

TEST_F(DisplayRig, WaterfallNamesTheSoundsByNoteAndShowsTheChosenOne)
{
    auto tile = makeTile(R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 1, "Displacement": [0.5, 0.75]})");
    auto* p = panelOf<WaterfallPanel>(*tile);
    ASSERT_EQ(p->getProcessor(), wavetable);

    juce::StringArray modules, indexes;
    p->listConnectableModules(modules);
    p->listIndexes(indexes);
    EXPECT_EQ(modules, juce::StringArray({ "Wavetable" })) << "only wavetable synthesisers are listed";
    EXPECT_EQ(indexes, juce::StringArray({ "C0", "C1" }));

    auto* w = p->getWaterfall();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getSound(), wavetable->getSound(1));
    // Three tables mark the sound with root note 60; the one at index 0 has four.
    EXPECT_EQ(w->getSound()->getNumTables(), 3);
    EXPECT_EQ(w->getDisplacement(), juce::Point<float>(0.5f, 0.75f));
    EXPECT_TRUE(w->isOpaque());
    EXPECT_EQ(w->findColour(0xff123532), juce::Colour(0xff222222));
    ASSERT_TRUE(w->displayDataFunction != nullptr);
    EXPECT_EQ(w->displayDataFunction().sound.get(), wavetable->getSound(1));

    const auto exported = juce::JSON::toString(p->exportProperties()["Displacement"], true);
    EXPECT_EQ(exported, "[0.5, 0.75]");
    EXPECT_EQ(p->getNumProperties(), 11);

    // Indexes outside the sounds, another kind of module, and the sound list gone, give nothing.
    for (int index : { 2, -5, 1000 })
    {
        // An index without a sound gives no display, and the displacement is then left out of the
        // export as well.
        auto other = makeTile(R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": )" + juce::String(index) + "}");
        EXPECT_EQ(panelOf<WaterfallPanel>(*other)->getContent(), nullptr) << index;
        EXPECT_FALSE(panelOf<WaterfallPanel>(*other)->exportProperties().hasProperty("Displacement")) << index;
    }

    // The probe gets a valid wavetable sound at index 0, so the kind of the module is the one
    // reason left for the panel to stay empty.
    synth->clearSounds();
    synth->addSound(makeWavetable(60, 3));
    auto probe = makeTile(R"({"Type": "WavetableWaterfall", "ProcessorId": "Probe", "Index": 0})");
    EXPECT_EQ(panelOf<WaterfallPanel>(*probe)->getContent(), nullptr) << "a wavetable sound in another generator";

    // The callback looks the sound up on each call. The display still exists here, yet it gets
    // null and not the sound it was created with.
    wavetable->clearSounds();
    EXPECT_EQ(w->displayDataFunction().sound, nullptr);
}

TEST_F(DisplayRig, WaterfallReadsTheTablePositionUntilTheSynthesiserIsGone)
{
    auto tile = makeTile(R"({"Type": "WavetableWaterfall", "ProcessorId": "Wavetable", "Index": 0})");
    auto* w = panelOf<WaterfallPanel>(*tile)->getWaterfall();
    ASSERT_NE(w, nullptr);
    // A copy of the callback, because the original is a member of the display and goes away with
    // it.
    const auto read = w->displayDataFunction;

    struct Case
    {
        float position, reversed, shown;
    };

    // Reversing mirrors the position, shown = 1 - position: 0.3 becomes 0.7 and 1 becomes 0. The
    // comparison allows a small tolerance because 1 - 0.3 is not exact in floats.
    const Case cases[] = { { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.0f, 0.3f }, { 0.3f, 1.0f, 0.7f }, { 1.0f, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        wavetable->setAttribute(WavetableSynth::TablePosition, c.position, juce::dontSendNotification);
        wavetable->setAttribute(WavetableSynth::Reversed, c.reversed, juce::dontSendNotification);
        const auto d = read();
        EXPECT_NEAR(d.tablePosition, c.shown, 1.0e-6f) << c.position << " " << c.reversed;
        EXPECT_EQ(d.sound.get(), wavetable->getSound(0));
    }

    // The panel drops its display with the module; a copy of the callback still answers.
    juce::WeakReference<Processor> weak(wavetable);
    mc.root.getHandler()->remove(wavetable);
    wavetable = nullptr;
    // The module is deleted some time after its removal from the chain, so messages are pumped
    // until the weak reference clears. Checking the panel earlier could still find the old
    // display.
    ASSERT_TRUE(pumpUntil([&] { return weak.get() == nullptr; }));
    EXPECT_EQ(panelOf<WaterfallPanel>(*tile)->getWaterfall(), nullptr);
    const auto gone = read();
    EXPECT_EQ(gone.tablePosition, 0.0f);
    EXPECT_EQ(gone.sound, nullptr);
}

TEST_F(DisplayRig, NoteNamesCountOctavesFromMiddleCAsOne)
{
    // The octave is note / 12 - 4 in whole numbers: 60 gives 5 - 4 = 1, and 127 gives 10 - 4 = 6
    // with remainder 7, which is G. Numbers outside 0 to 127 have no name.
    const std::pair<int, const char*> cases[] = { { 60, "C1" }, { 48, "C0" }, { 61, "C#1" }, { 0, "C-4" },
                                                  { 127, "G6" }, { 128, "" }, { -1, "" } };

    for (const auto& c : cases)
        EXPECT_EQ(WaterfallPanel::getNoteName(c.first), c.second) << c.first;
}

TEST_F(DisplayRig, WaveformShowsTheBroadcastTableInThePanelColours)
{
    auto tile = makeTile(R"({"Type": "Waveform", "ProcessorId": "Sine", "ColourData": {"bgColour": "ff101010"}})");
    auto* p = panelOf<WaveformPanel>(*tile);
    juce::StringArray modules;
    p->listConnectableModules(modules);
    EXPECT_EQ(modules, juce::StringArray({ "Sine" }));

    auto* w = p->getWaveform();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isOpaque());
    EXPECT_EQ(w->findColour(RingBufferComponentBase::bgColour), juce::Colour(0xff101010));
    EXPECT_EQ(w->findColour(RingBufferComponentBase::fillColour), juce::Colours::white);
    EXPECT_FALSE(w->getPath().isEmpty()) << "the sine is drawn";
    // The tile is 200 high, so a path taller than 50 rules out a flat line, which would also pass
    // the check for an empty path.
    EXPECT_GT(w->getPath().getBounds().getHeight(), 50.0f);

    // Without a background in the JSON the panel's default is not opaque, and the waveform must
    // leave the area behind it to be painted.
    auto transparent = makeTile(R"({"Type": "Waveform", "ProcessorId": "Sine"})");
    EXPECT_FALSE(panelOf<WaveformPanel>(*transparent)->getWaveform()->isOpaque());
}

TEST_F(DisplayRig, EnvelopeGraphDrawsFromTheModulesRingBuffer)
{
    // The graph asks for the module's display buffer and not for an envelope, so the analyser can
    // serve as its source.
    auto tile = makeTile(R"({"Type": "AHDSRGraph", "ProcessorId": "Analyser"})");
    auto* p = panelOf<AhdsrGraphPanel>(*tile);
    auto* graph = p->getGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->getRingBuffer(), analyser->getDisplayBuffer(0));
    // 0x1a is 26 of 255, about a tenth of full opacity.
    EXPECT_EQ(graph->findColour(AhdsrGraph::fillColour), juce::Colours::white.withAlpha((juce::uint8) 0x1a));
    EXPECT_FALSE(graph->isOpaque());

    EXPECT_EQ(dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*>(graph->getSpecialLookAndFeel()), nullptr)
        << "without an interface look the graph draws its own";

    // With the interface's look set, the graph draws through a copy of it that it owns.
    {
        // The smart pointer keeps the look alive for this block, as the controller is given the
        // bare pointer.
        ScriptingObjects::ScriptedLookAndFeel::Ptr interfaceLook(new ScriptingObjects::ScriptedLookAndFeel(nullptr, &mc, true));
        mc.setCurrentScriptLookAndFeel(interfaceLook.get());
        // The look has to be set before the tile is made: the graph picks it up when it is
        // created, and the tile above was built without one.
        auto scripted = makeTile(R"({"Type": "AHDSRGraph", "ProcessorId": "Analyser"})");
        auto* scriptedGraph = panelOf<AhdsrGraphPanel>(*scripted)->getGraph();
        ASSERT_NE(scriptedGraph, nullptr);
        EXPECT_NE(dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::Laf*>(scriptedGraph->getSpecialLookAndFeel()), nullptr);
        // The tile goes first, together with its copy of the look. Then the controller's pointer
        // is cleared before interfaceLook leaves the scope, so neither refers to a deleted object.
        scripted = nullptr;
        mc.setCurrentScriptLookAndFeel(nullptr);
    }

    // A module without a display buffer gives no graph.
    auto none = makeTile(R"({"Type": "AHDSRGraph", "ProcessorId": "Sine"})");
    EXPECT_EQ(panelOf<AhdsrGraphPanel>(*none)->getGraph(), nullptr);
}

TEST_F(DisplayRig, PlotterListsTimeModulatorsAndTakesTheirMode)
{
    auto tile = makeTile(R"({"Type": "Plotter", "ProcessorId": "LFO"})");
    auto* p = panelOf<PlotterPanel>(*tile);
    juce::StringArray modules;
    p->listConnectableModules(modules);
    // The list follows the chains and not the order of construction; the rig adds the LFO before
    // the envelope.
    EXPECT_EQ(modules, juce::StringArray({ "Envelope", "LFO" })) << "the gain chain comes before the pitch chain";

    auto* plotter = p->getPlotter();
    ASSERT_NE(plotter, nullptr);
    EXPECT_EQ(plotter->getMode(), (int) Plotter::pitch);
    EXPECT_EQ(plotter->getBounds(), p->getLocalBounds());

    // The sine source is missing from the list above but still gets a plotter when named directly.
    // It has no modulation mode, so the plot is unipolar.
    auto other = makeTile(R"({"Type": "Plotter", "ProcessorId": "Sine"})");
    ASSERT_NE(panelOf<PlotterPanel>(*other)->getPlotter(), nullptr) << "a plotter is shown for any module";
    EXPECT_EQ(panelOf<PlotterPanel>(*other)->getPlotter()->getMode(), (int) Plotter::unipolar);
}

TEST_F(DisplayRig, ModulatorsFeedTheirPlotWhileItExists)
{
    auto lfoTile = makeTile(R"({"Type": "Plotter", "ProcessorId": "LFO"})");
    auto envelopeTile = makeTile(R"({"Type": "Plotter", "ProcessorId": "Envelope"})");
    auto* lfoPlot = panelOf<PlotterPanel>(*lfoTile)->getPlotter();
    auto* envelopePlot = panelOf<PlotterPanel>(*envelopeTile)->getPlotter();
    // Connecting a panel registers its plot with the modulator, which is where the rendered values
    // are sent.
    EXPECT_EQ(lfo->getPlotter(), lfoPlot);
    EXPECT_EQ(envelope->getPlotter(), envelopePlot);

    // The buffers are made first: the blocks are rendered as the audio thread would.
    MivoEventBuffer withNote, empty;
    withNote.addEvent(noteOn(60, 100, 0, 1));
    juce::AudioBuffer<float> out(2, 512);
    out.clear();

    {
        // The guard covers the two render calls and the clearing between them. Its report is read
        // inside the scope, and an empty one means that the plots' queues did nothing forbidden on
        // the audio thread.
        RealtimeGuard guard;
        mc.root.renderNextBlock(out, withNote);
        out.clear();
        mc.root.renderNextBlock(out, empty);
        EXPECT_EQ(guard.report(), RealtimeReport {});
    }

    // Two blocks of 512 samples are 128 control-rate values.
    EXPECT_EQ(lfoPlot->getNumQueuedValues(), 128);
    // One value stands for 8 samples: 2 * 512 / 8 = 128.
    EXPECT_EQ(envelopePlot->getNumQueuedValues(), 128);
    // Rebuilding the path moves the queued values into the display buffer and leaves the queue
    // empty.
    lfoPlot->rebuildPath();
    EXPECT_EQ(lfoPlot->getNumQueuedValues(), 0);
    EXPECT_EQ(lfoPlot->getDisplayBuffer().getSample(0, 1), 1.0f) << "the stepped values 0, 1, 0, 1 ...";
    EXPECT_EQ(lfoPlot->getDisplayBuffer().getSample(0, 2), 0.0f);

    // A reconnection replaces the plot; a removed tile detaches its plot before it goes.
    panelOf<PlotterPanel>(*lfoTile)->connectTo(lfo, -1);
    // The old plot was replaced, so lfoPlot must not be used from here on; the current one is
    // asked for again.
    EXPECT_NE(lfo->getPlotter(), nullptr);
    EXPECT_EQ(lfo->getPlotter(), panelOf<PlotterPanel>(*lfoTile)->getPlotter());
    lfoTile = nullptr;
    // Had the modulator kept its pointer, the render call below would write into a deleted plot.
    EXPECT_EQ(lfo->getPlotter(), nullptr);
    render({}, 512);
    // This queue was never drained: the 128 values from before and 512 / 8 = 64 new ones make 192.
    EXPECT_EQ(envelopePlot->getNumQueuedValues(), 192);
}
} // namespace
} // namespace mivo::test
