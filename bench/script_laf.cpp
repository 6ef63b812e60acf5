// A panel of 100 knobs (60 x 60, ten by ten) repainted through a scripted "drawRotarySlider"
// whose function records ten drawing calls per knob, against the same panel drawn by
// juce::LookAndFeel_V4::drawRotarySlider. The scripted side runs the interpreter, records and
// replays for every knob on every repaint; its ratio to the peer is reported as "vs_V4".
#include <benchmark/benchmark.h>

#include "bench/BenchCommon.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/interpreter/RootObject.h"

#include <chrono>

namespace
{
using mivo::ScriptingObjects::ScriptedLookAndFeel;

constexpr int knobSize = 60;
constexpr int knobsPerRow = 10;
// Ten knobs of 60 pixels make a 600 x 600 panel, which is also the size of the images it is
// painted into.
constexpr int panelSize = knobSize * knobsPerRow;

// With a[2] at 60, c is 30, the disc is 52 wide and the pointer is the bar [29, 8, 2, 20]. The
// rotation runs from -2.35 at value 0 through 0 at the middle to 2.35 at value 1. The calls
// counter is how the benchmark proves that the script ran.
constexpr auto knobScript = "var calls = 0;\n"
                            "laf.registerFunction(\"drawRotarySlider\", function(g, obj)\n"
                            "{\n"
                            "    var a = obj.area;\n"
                            "    var c = a[2] * 0.5;\n"
                            "    g.setColour(0xFF333333);\n"
                            "    g.fillEllipse([4, 4, a[2] - 8, a[3] - 8]);\n"
                            "    g.setColour(0xFFAAAAAA);\n"
                            "    g.drawEllipse([6, 6, a[2] - 12, a[3] - 12], 2);\n"
                            "    g.setColour(0xFF90FFB1);\n"
                            "    g.fillRect([c - 2, c - 2, 4, 4]);\n"
                            "    g.rotate(obj.valueNormalized * 4.7 - 2.35, [c, c]);\n"
                            "    g.fillRect([c - 1, 8, 2, c - 10]);\n"
                            "    g.setColour(0x40FFFFFF);\n"
                            "    g.drawRect([2, 2, a[2] - 4, a[3] - 4], 1);\n"
                            "    calls++;\n"
                            "});\n";

// A controller without a sound generator: both getters return null, so it only suits code that
// does not need the main chain.
struct BenchController : public mivo::MainController
{
    ~BenchController() override
    {
        // Both steps run here, in the derived destructor, so that the base class destructor
        // already finds the controller marked as being deleted and shut down.
        setIsBeingDeleted();
        getKillStateHandler().setState(mivo::MainController::KillStateHandler::ShutDown);
    }

    mivo::ModulatorSynthChain* getMainSynthChain() override { return nullptr; }
    const mivo::ModulatorSynthChain* getMainSynthChain() const override { return nullptr; }
};

struct ScriptOwner : public mivo::ScriptEngineOwner
{
    // Returns null until ScriptedPanel has created the engine, and again after its destructor has
    // reset it.
    mivo::MivoJavascriptEngine* getScriptEngine() const override { return engine.get(); }
    std::unique_ptr<mivo::MivoJavascriptEngine> engine;
};

/** The panel: 100 knobs with values spread over their range, without text boxes. */
struct KnobPanel : public juce::Component
{
    KnobPanel()
    {
        setBounds(0, 0, panelSize, panelSize);

        for (int i = 0; i < knobsPerRow * knobsPerRow; ++i)
        {
            auto* s = knobs.add(new juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
            s->setRange(0.0, 1.0);
            // Dividing by 99 puts knob 0 at 0.0 and knob 99 at exactly 1.0, so each knob draws its
            // pointer at a different angle.
            s->setValue(i / 99.0, juce::dontSendNotification);
            // Column from the remainder, row from the quotient: knob 37 sits at x = 420, y = 180.
            s->setBounds((i % knobsPerRow) * knobSize, (i / knobsPerRow) * knobSize, knobSize, knobSize);
            addAndMakeVisible(s);
        }
    }

    void setKnobLookAndFeel(juce::LookAndFeel* laf)
    {
        // The sliders keep a plain pointer and do not own the look and feel, so null must be set
        // here before that object is destroyed.
        for (auto* k : knobs)
            k->setLookAndFeel(laf);
    }

    void repaintInto(juce::Image& image)
    {
        // Clearing to transparent lets everyKnobDrawn judge this repaint alone, with no pixels
        // left over from the last one.
        image.clear(image.getBounds());
        juce::Graphics g(image);
        // Paints the panel and its children right here, without a window or a running message
        // loop.
        paintEntireComponent(g, false);
    }

    juce::OwnedArray<juce::Slider> knobs;
};

/** Every knob's cell has drawn pixels. */
bool everyKnobDrawn(const juce::Image& image)
{
    for (int i = 0; i < knobsPerRow * knobsPerRow; ++i)
    {
        const auto x0 = (i % knobsPerRow) * knobSize, y0 = (i / knobsPerRow) * knobSize;
        int drawn = 0;

        for (int y = y0; y < y0 + knobSize; y += 2)
            for (int x = x0; x < x0 + knobSize; x += 2)
                drawn += image.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;

        // Every second pixel in both directions gives 900 samples per cell. At least 50 must be
        // non-transparent, which a stray line or a few pixels from a neighbour will not reach. The
        // panel paints no background that could be counted.
        if (drawn < 50)
            return false;
    }

    return true;
}

// Setup order matters: the engine needs its owner, the script needs laf in the root object before
// it runs, and the knobs get their look and feel last.
struct ScriptedPanel
{
    ScriptedPanel()
    {
        owner.engine = std::make_unique<mivo::MivoJavascriptEngine>(&owner);
        object = new ScriptedLookAndFeel(&owner, &mc);
        owner.engine->registerApiClass(object.get());
        owner.engine->setRootProperty("laf", juce::var(object.get()));
        ok = owner.engine->execute(knobScript, true, "onInit").wasOk();
        laf = std::make_unique<ScriptedLookAndFeel::LocalLaf>(*object);
        panel.setKnobLookAndFeel(laf.get());
    }

    ~ScriptedPanel()
    {
        // Teardown goes from user to used: the knobs let go of the look and feel, then it is
        // deleted, then the engine, and the script object's reference is dropped last.
        panel.setKnobLookAndFeel(nullptr);
        laf.reset();
        owner.engine.reset();
        object = nullptr;
    }

    // Counts since the script was compiled, so it equals the number of knobs only after exactly
    // one repaint.
    int calls() const { return (int) owner.engine->getRootObject()->getProperty("calls"); }

    // Declared first so that it is built before, and destroyed after, everything that was given a
    // pointer to it.
    BenchController mc;
    ScriptOwner owner;
    ScriptedLookAndFeel::Ptr object;
    std::unique_ptr<ScriptedLookAndFeel::LocalLaf> laf;
    KnobPanel panel;
    bool ok = false;
};

struct PeerPanel
{
    PeerPanel() { panel.setKnobLookAndFeel(&laf); }
    ~PeerPanel() { panel.setKnobLookAndFeel(nullptr); }

    juce::LookAndFeel_V4 laf;
    KnobPanel panel;
};

// Works for either panel struct, as both have a member named panel with repaintInto.
template <typename Panel>
double secondsPerRepaint(Panel& p, juce::Image& image, int repaints)
{
    return mivo::bench::secondsPer(repaints, [&] { p.panel.repaintInto(image); });
}

void BM_ScriptedKnobPanel(benchmark::State& state)
{
    ScriptedPanel scripted;
    PeerPanel peer;
    juce::Image image(juce::Image::ARGB, panelSize, panelSize, true);
    juce::Image peerImage(juce::Image::ARGB, panelSize, panelSize, true);

    scripted.panel.repaintInto(image);
    peer.panel.repaintInto(peerImage);

    // Exactly one repaint has happened at this point, so calls must be 100. A lower count means
    // that some knob was not drawn by the script, even if its cell shows pixels.
    if (!scripted.ok || scripted.calls() != 100 || scripted.object->getErrorMessage().isNotEmpty()
        || !everyKnobDrawn(image) || !everyKnobDrawn(peerImage))
    {
        state.SkipWithError("the scripted and the JUCE knob panels do not both draw every knob");
        return;
    }

    for (auto _ : state)
    {
        scripted.panel.repaintInto(image);
        benchmark::ClobberMemory();
    }

    // The ratio comes from two measurements made the same way, 20 repaints each, and not from the
    // timed loop above, which covers the scripted side alone.
    const auto scriptedSeconds = secondsPerRepaint(scripted, image, 20);
    const auto peerSeconds = secondsPerRepaint(peer, peerImage, 20);
    state.counters["ms_per_100_knobs"] = scriptedSeconds * 1000.0;
    state.counters["V4_ms_per_100_knobs"] = peerSeconds * 1000.0;
    // Scripted time over peer time: 3 ms against 1.5 ms gives 2.0, and a lower number is better
    // for the script.
    state.counters["vs_V4"] = scriptedSeconds / peerSeconds;
}

void BM_JuceV4KnobPanel(benchmark::State& state)
{
    PeerPanel peer;
    juce::Image image(juce::Image::ARGB, panelSize, panelSize, true);
    peer.panel.repaintInto(image);

    // The same pixel test as on the scripted side, so an empty panel cannot pass as a fast one.
    if (!everyKnobDrawn(image))
    {
        state.SkipWithError("the JUCE knob panel draws no knobs");
        return;
    }

    for (auto _ : state)
    {
        peer.panel.repaintInto(image);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_ScriptedKnobPanel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JuceV4KnobPanel)->Unit(benchmark::kMillisecond);
