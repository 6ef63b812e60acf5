// The attribute-bound knob against JUCE's own: a full repaint of 100 bound MvSlider knobs (the
// engine's vector knob and a filmstrip) against 100 juce::Sliders drawn by LookAndFeel_V4 in a
// window of the same size, each with its value box as the engine's knob has; and one drag gesture (press, three moves, release) that ends in the
// attribute write and its undo step, against a juce::SliderParameterAttachment writing a
// juce::AudioParameterFloat through the same gesture.
#include "bench/BenchCommon.h"
#include "bench/MinimalProcessor.h"

#include "ui/widgets/FilmstripLookAndFeel.h"
#include "ui/widgets/MvSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using namespace mivo;

constexpr int numKnobs = 100, knobSize = 48, columns = 10;
constexpr int width = columns * (knobSize + 8), height = (numKnobs / columns) * (knobSize + 8);
constexpr int numFrames = 64;

juce::Rectangle<int> knobBounds(int i) { return { (i % columns) * (knobSize + 8) + 4, (i / columns) * (knobSize + 8) + 4, knobSize, knobSize }; }
// Steps of 0.01, so that every knob holds its value exactly.
double knobValue(int i) { return (double) i / numKnobs; }

/** Frame i is a ring filled up to i / 63 of a circle. */
juce::Image makeFilmstrip()
{
    juce::Image strip(juce::Image::ARGB, knobSize, knobSize * numFrames, true);
    juce::Graphics g(strip);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto area = juce::Rectangle<float>(0.0f, (float) (i * knobSize), (float) knobSize, (float) knobSize);
        g.setColour(juce::Colour(0xff303438));
        g.fillEllipse(area.reduced(4.0f));
        juce::Path arc;
        arc.addPieSegment(area.reduced(6.0f), -2.4f, -2.4f + 4.8f * (float) i / (numFrames - 1), 0.6f);
        g.setColour(juce::Colour(0xff90ffb1));
        g.fillPath(arc);
    }

    return strip;
}

enum class Look
{
    Vector,
    Filmstrip,
    JuceV4
};

/** 100 knobs in one window-sized component: ours bound to the root chain's gain, or JUCE's. */
struct KnobWindow : public juce::Component
{
    explicit KnobWindow(Look l) : look(l)
    {
        const auto strip = makeFilmstrip();

        for (int i = 0; i < numKnobs; ++i)
        {
            juce::Slider* s = nullptr;

            if (look == Look::JuceV4)
            {
                // The engine's knob always shows its value in a box to its right: so does the peer.
                s = plain.add(new juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxRight));
                s->setTextBoxStyle(juce::Slider::TextBoxRight, false, 80, 28);
                s->setLookAndFeel(&v4);
                s->setRange(0.0, 1.0, 0.01);
            }
            else
            {
                auto* k = bound.add(new MvSlider("K" + juce::String(i)));

                if (look == Look::Filmstrip)
                {
                    auto laf = std::make_unique<FilmstripLookAndFeel>();
                    laf->setFilmstripImage(strip, numFrames, true);
                    k->setFilmstripLookAndFeel(std::move(laf));
                }

                k->bindToAttribute(&mc.root, ModulatorSynth::Gain, "K" + juce::String(i));
                k->setDisplayMode(MvSlider::Linear, 0.0, 1.0, MvSlider::notGiven, 0.01);
                k->setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
                k->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
                s = k;
            }

            s->setValue(knobValue(i), juce::dontSendNotification);
            addAndMakeVisible(s);
            s->setBounds(knobBounds(i));
        }

        setBounds(0, 0, width, height);
    }

    ~KnobWindow() override
    {
        for (auto* s : plain)
            s->setLookAndFeel(nullptr);
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff1b1b1b)); }

    juce::Slider& knob(int i) { return look == Look::JuceV4 ? *plain[i] : static_cast<juce::Slider&>(*bound[i]); }

    /** Every knob is drawn (something differs from the background in its area) and shows its value. */
    bool drewEveryKnob(const juce::Image& image)
    {
        for (int i = 0; i < numKnobs; ++i)
        {
            if (std::abs(knob(i).getValue() - knobValue(i)) > 1e-6)
                return false;

            bool drawn = false;
            const auto b = knobBounds(i);

            for (int y = b.getY(); y < b.getBottom() && !drawn; y += 2)
                for (int x = b.getX(); x < b.getRight() && !drawn; x += 2)
                    drawn = image.getPixelAt(x, y) != juce::Colour(0xff1b1b1b);

            if (!drawn)
                return false;
        }

        return true;
    }

    Look look;
    bench::Controller<> mc;
    juce::LookAndFeel_V4 v4;
    juce::OwnedArray<MvSlider> bound;
    juce::OwnedArray<juce::Slider> plain;
};

void knobRepaint(benchmark::State& state, Look look)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        KnobWindow window(look);
        juce::Image image(juce::Image::ARGB, width, height, true);

        {
            juce::Graphics g(image);
            window.paintEntireComponent(g, true);
        }

        if (!window.drewEveryKnob(image))
        {
            state.SkipWithError("a knob was not drawn or does not show its value");
            return;
        }

        for (auto _ : state)
        {
            juce::Graphics g(image);
            window.paintEntireComponent(g, true);
            benchmark::DoNotOptimize(image.getPixelAt(10, 10));
        }

        state.counters["knobs"] = numKnobs;
    }
}

juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> position, juce::Point<float> downAt, bool down)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto mods = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    return juce::MouseEvent(source, position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), downAt,
                            juce::Time::getCurrentTime(), 1, false);
}

/** Press, three moves and release: the gesture leaves the knob at its last value. */
void dragGesture(juce::Slider& s, int iteration)
{
    const juce::Point<float> start(24.0f, 24.0f);
    // Up, then back down: every gesture changes the value.
    const float end = iteration % 2 == 0 ? -30.0f : 30.0f;
    s.mouseDown(mouseAt(s, start, start, true));

    for (int i = 1; i <= 3; ++i)
        s.mouseDrag(mouseAt(s, start.translated(0.0f, end * (float) i / 3.0f), start, true));

    s.mouseUp(mouseAt(s, start.translated(0.0f, end), start, false));
}

struct HostFace : public bench::MinimalProcessor
{
    HostFace() { addParameter(parameter = new juce::AudioParameterFloat(juce::ParameterID("gain", 1), "Gain", 0.0f, 1.0f, 0.0f)); }
    juce::AudioParameterFloat* parameter = nullptr;
};

void dragToAttribute(benchmark::State& state, bool ours)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        bench::Controller<> mc;
        auto& undo = *mc.getControlUndoManager();

        // Both start in the middle, so that every gesture moves them.
        mc.root.setAttribute(ModulatorSynth::Gain, 0.5f, juce::dontSendNotification);
        MvSlider knob("Gain");
        knob.bindToAttribute(&mc.root, ModulatorSynth::Gain, "Gain");
        knob.setDisplayMode(MvSlider::Linear, 0.0, 1.0, MvSlider::notGiven, 0.01);
        knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        knob.refreshFromAttribute(juce::dontSendNotification);
        knob.setBounds(0, 0, knobSize, knobSize);

        HostFace host;
        juce::Slider plain(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        plain.setBounds(0, 0, knobSize, knobSize);
        *host.parameter = 0.5f;
        juce::SliderParameterAttachment attachment(*host.parameter, plain, nullptr);

        juce::Slider& target = ours ? static_cast<juce::Slider&>(knob) : plain;
        int iteration = 0;
        bool oneStepPerGesture = true;

        for (auto _ : state)
        {
            dragGesture(target, iteration++);

            // A gesture opens its own transaction with exactly one step.
            if (ours && undo.getNumActionsInCurrentTransaction() != 1)
                oneStepPerGesture = false;

            // A full undo history makes every new step shift the whole list as old ones drop
            // out: a cost of the benchmark's length, not of a gesture.
            if (ours && iteration % 1000 == 0)
            {
                state.PauseTiming();
                undo.clearUndoHistory();
                state.ResumeTiming();
            }
        }

        const float written = ours ? mc.root.getAttribute(ModulatorSynth::Gain) : host.parameter->get();

        if (std::abs(written - (float) target.getValue()) > 1e-6f || iteration == 0)
            state.SkipWithError("the gesture's last value did not reach its attribute");

        if (!oneStepPerGesture)
            state.SkipWithError("a gesture did not leave exactly one undo step");
    }
}
} // namespace

BENCHMARK_CAPTURE(knobRepaint, BoundMvSliderVector, Look::Vector)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(knobRepaint, BoundMvSliderFilmstrip, Look::Filmstrip)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(knobRepaint, JuceSliderLookAndFeelV4, Look::JuceV4)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dragToAttribute, MvSliderWithUndoStep, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(dragToAttribute, JuceSliderParameterAttachment, false)->Unit(benchmark::kMicrosecond);
