// The script interface's value widgets on screen: a full repaint of a 100-widget interface (60
// filmstrip knobs, 20 buttons, 20 combo boxes) built by a script and shown by the content view,
// against the same plain JUCE widgets with a filmstrip look-and-feel drawing the same frames; and
// the latency from a knob drag to the end of its onControl callback on the scripting thread,
// against a plain juce::Slider that writes the same attribute.
#include "bench/BenchCommon.h"

#include "controller/files/FileHandlerBase.h"
#include "pools/PoolCollection.h"
#include "scripting/processor/JavascriptThreadPool.h"
#include "scripting/processor/ScriptMidiProcessor.h"
#include "scripting/view/ScriptContentComponent.h"
#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/MvSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace juce
{
// JUCE's Linux message loop step, declared by hand because JUCE's public headers do not offer it.
// With true it returns false at once when nothing is pending, which pump() uses to decide when to
// sleep.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
using namespace mivo;

// The counts fit the grids below: knobs fill 5 rows down to y = 296, buttons 4 rows from 320 to
// 444, and combo boxes 4 rows from 460 to 594, inside the height of 600. A larger count can make
// the groups overlap.
constexpr int numKnobs = 60, numButtons = 20, numCombos = 20;
constexpr int numFrames = 64, frameSize = 48;
constexpr int width = 800, height = 600;

// Runs the message loop for the whole time given, even when the queue is empty, so that posted and
// timed work gets its turn. Call it on the message thread.
void pump(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

juce::Rectangle<int> knobBounds(int i) { return { (i % 12) * 64 + 8, (i / 12) * 60 + 8, frameSize, frameSize }; }
// The script takes only x and y from the button and combo box rectangles. Their widths and heights
// are applied to the plain widgets alone.
juce::Rectangle<int> buttonBounds(int i) { return { (i % 5) * 150 + 8, 320 + (i / 5) * 32, 128, 28 }; }
juce::Rectangle<int> comboBounds(int i) { return { (i % 5) * 150 + 8, 460 + (i / 5) * 34, 128, 32 }; }

/** Frame i is a ring filled up to i / 63 of a circle on a dark square. */
juce::Image makeFilmstrip()
{
    // The frames are stacked downwards: the strip is 48 pixels wide and 64 * 48 = 3072 high, and
    // frame i starts at y = i * 48. The plain look-and-feel computes its source rectangle from the
    // same layout.
    juce::Image strip(juce::Image::ARGB, frameSize, frameSize * numFrames, true);
    juce::Graphics g(strip);

    for (int i = 0; i < numFrames; ++i)
    {
        const auto area = juce::Rectangle<float>(0.0f, (float) (i * frameSize), (float) frameSize, (float) frameSize);
        g.setColour(juce::Colour(0xff202428));
        g.fillRoundedRectangle(area.reduced(2.0f), 6.0f);
        juce::Path arc;
        // Angles are in radians, clockwise from the top. Frame 0 has no sweep, frame 21 ends at
        // -2.4 + 4.8 * 21 / 63 = -0.8, and frame 63 ends at 2.4, so neighbouring frames differ and
        // a wrong frame index shows up in sameKnobs().
        arc.addPieSegment(area.reduced(6.0f), -2.4f, -2.4f + 4.8f * (float) i / (numFrames - 1), 0.6f);
        g.setColour(juce::Colour(0xff90ffb1));
        g.fillPath(arc);
    }

    return strip;
}

struct ProjectFolder : public FileHandlerBase
{
    explicit ProjectFolder(const juce::File& r) : FileHandlerBase(nullptr), root(r) {}
    juce::File getRootFolder() const override { return root; }
    juce::File root;
};

/** The interface processor that counts finished control callbacks (they run on the scripting thread). */
struct CountingInterface : public JavascriptMidiProcessor
{
    using JavascriptMidiProcessor::JavascriptMidiProcessor;

    void setControlCallbackResult(const juce::Result& r) override
    {
        // The base class handles the result first, and finished is raised last. knobLatency()
        // waits on finished, so once it sees the new count, the base's work and the thread check
        // for that callback are done.
        JavascriptMidiProcessor::setControlCallbackResult(r);

        if (juce::Thread::getCurrentThreadId() == benchThread)
            ranOnBenchThread.fetch_add(1);

        finished.fetch_add(1);
    }

    std::atomic<int> finished { 0 };
    std::atomic<int> ranOnBenchThread { 0 };
    // Taken when the processor is constructed, so the processor must be created on the thread that
    // runs the benchmark, or the comparison above would be against the wrong thread.
    const juce::Thread::ThreadID benchThread = juce::Thread::getCurrentThreadId();
};

/** A controller whose product pools serve the filmstrip from a temporary project folder. */
struct InterfaceController : public bench::Controller<>
{
    InterfaceController()
    {
        folder.createDirectory();
        auto file = folder.getChildFile("Images/knob.png");
        file.getParentDirectory().createDirectory();
        {
            // The inner scope closes the stream, so the whole PNG is on disk before the handler
            // looks at the folder or a reader opens the file.
            juce::FileOutputStream out(file);
            juce::PNGImageFormat().writeImageToStream(makeFilmstrip(), out);
        }
        handler.checkSubDirectories();
        // The full path serves both sides: the script sets it as the knobs' filmstripImage, and
        // the plain interface loads the same file from it.
        stripReference = file.getFullPathName();
    }

    ~InterfaceController() override { folder.deleteRecursively(); }

    PoolCollection* getProductPoolCollection() override { return &pools; }

    // The order of these members matters: the handler is built from the folder and the pools take
    // the handler's address, and they are destroyed in reverse.
    juce::File folder { juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("mivo-bench-widgets", "") };
    ProjectFolder handler { folder };
    PoolCollection pools { this, &handler };
    juce::String stripReference;
};

// Builds the script text. The knobs are added first, so K0 is the first component, which
// knobLatency() addresses as attribute 0. Default values run from 0 for K0 to 1 for K59, by the
// same formula as the plain sliders, so that both sides should show the same frames.
juce::String interfaceScript(const juce::String& stripReference)
{
    juce::String s;
    s << "Content.makeFrontInterface(" << width << ", " << height << ");\nreg total = 0.0;\n";

    for (int i = 0; i < numKnobs; ++i)
    {
        const auto b = knobBounds(i);
        s << "var k" << i << " = Content.addKnob(\"K" << i << "\", " << b.getX() << ", " << b.getY() << ");\n"
          << "k" << i << ".set(\"width\", " << frameSize << "); k" << i << ".set(\"height\", " << frameSize << ");\n"
          << "k" << i << ".set(\"filmstripImage\", \"" << stripReference << "\"); k" << i << ".set(\"numStrips\", " << numFrames << ");\n"
          << "k" << i << ".set(\"defaultValue\", " << (double) i / (numKnobs - 1) << ");\n";
    }

    for (int i = 0; i < numButtons; ++i)
    {
        const auto b = buttonBounds(i);
        s << "var b" << i << " = Content.addButton(\"B" << i << "\", " << b.getX() << ", " << b.getY() << ");\n";
    }

    for (int i = 0; i < numCombos; ++i)
    {
        const auto b = comboBounds(i);
        // The doubled backslash puts a backslash and an n into the script text. A real line break
        // there would split the script's quoted string.
        s << "var c" << i << " = Content.addComboBox(\"C" << i << "\", " << b.getX() << ", " << b.getY() << ");\n"
          << "c" << i << ".set(\"items\", \"One\\nTwo\\nThree\"); c" << i << ".set(\"defaultValue\", 2);\n";
    }

    // onControl does one addition, which keeps the script's own share of the measured latency
    // small.
    return s + "function onNoteOn()\n{\n}\nfunction onNoteOff()\n{\n}\nfunction onController()\n{\n}\nfunction onTimer()\n{\n}\n"
               "function onControl(number, value)\n{\n\ttotal = total + value;\n}\n";
}

/** The interface script compiled in a real script processor and shown by the content view. */
struct WidgetInterface
{
    WidgetInterface()
    {
        // The raw pointer is kept for access only: the processor is added to the chain's handler,
        // and this struct does not delete it.
        processor = new CountingInterface(&mc, "Interface");
        mc.root.getMidiChain()->getHandler()->add(processor, nullptr);
        mc.root.prepareToPlay(48000.0, 512);

        // One audio block makes the engine live: from then on control callbacks wait for the
        // scripting thread, as they do in the running plug-in.
        std::thread([this] { mc.getKillStateHandler().handleKillState(); }).join();

        processor->splitScriptIntoSnippets(interfaceScript(mc.stripReference));
        // The constructor cannot return a failure, so the outcome is kept in compiled, and users
        // must check it before they measure.
        compiled = processor->runCompilation().r.wasOk();

        // Created after the compilation, when the script's components exist. The pump that follows
        // handles messages still pending, before a caller counts the wrappers or draws the view.
        view = std::make_unique<ScriptContentComponent>(processor);
        view->setBounds(0, 0, width, height);
        pump(50);

    }

    ~WidgetInterface()
    {
        // The view was built on the processor, so it goes first. The scripting thread is stopped
        // next, while the controller it belongs to still exists.
        view.reset();
        mc.getScriptThread()->stop();
    }

    InterfaceController mc;
    CountingInterface* processor = nullptr;
    std::unique_ptr<ScriptContentComponent> view;
    bool compiled = false;
};

/** Draws a knob's frame from the same strip, the way a JUCE filmstrip look-and-feel does. */
struct PlainFilmstripLookAndFeel : public juce::LookAndFeel_V4
{
    explicit PlainFilmstripLookAndFeel(const juce::File& file) : strip(juce::ImageFileFormat::loadFrom(file)) {}

    void drawRotarySlider(juce::Graphics& g, int, int, int, int, float position, float, float, juce::Slider& s) override
    {
        // The position runs from 0 to 1 and the cast rounds down: 0.5 gives 31.5 and so frame 31,
        // and 1 gives frame 63, the last. The given bounds are ignored, so a slider must be
        // frameSize wide and high.
        const int index = (int) ((numFrames - 1) * position);
        g.setOpacity(s.isEnabled() ? 1.0f : 0.5f);
        g.drawImage(strip, 0, 0, frameSize, frameSize, 0, index * frameSize, frameSize, frameSize);
    }

    juce::Image strip;
};

/** The same widgets made by hand: JUCE sliders with the filmstrip look, toggle buttons and combo
    boxes with the engine's default look, on the content's background colour. */
struct PlainInterface : public juce::Component
{
    explicit PlainInterface(const juce::File& stripFile) : filmstrip(stripFile)
    {
        for (int i = 0; i < numKnobs; ++i)
        {
            auto* s = sliders.add(new juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
            s->setLookAndFeel(&filmstrip);
            s->setRange(0.0, 1.0, 0.01);
            // The slider snaps to its step of 0.01: knob 1 asks for 1 / 59 = 0.0169 and holds
            // 0.02, which selects frame 1 (63 * 0.02 = 1.26).
            s->setValue((double) i / (numKnobs - 1), juce::dontSendNotification);
            addAndMakeVisible(s);
            s->setBounds(knobBounds(i));
        }

        for (int i = 0; i < numButtons; ++i)
        {
            auto* b = buttons.add(new juce::ToggleButton("B" + juce::String(i)));
            b->setLookAndFeel(&engineLook);
            addAndMakeVisible(b);
            b->setBounds(buttonBounds(i));
        }

        for (int i = 0; i < numCombos; ++i)
        {
            auto* c = combos.add(new juce::ComboBox("C" + juce::String(i)));
            c->setLookAndFeel(&engineLook);
            // Item ids count from 1, since JUCE keeps 0 for no selection. Id 2 below is therefore
            // "Two".
            c->addItemList({ "One", "Two", "Three" }, 1);
            c->setSelectedId(2, juce::dontSendNotification);
            addAndMakeVisible(c);
            c->setBounds(comboBounds(i));
        }

        setBounds(0, 0, width, height);
    }

    ~PlainInterface() override
    {
        // JUCE expects no component to use a look-and-feel that is being destroyed, so the
        // children let go of theirs first.
        for (auto* c : getChildren())
            c->setLookAndFeel(nullptr);
    }

    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(ScriptContentComponent::backgroundColour)); }

    // Both look-and-feels are declared before the widget arrays, so the widgets are destroyed
    // before them.
    PlainFilmstripLookAndFeel filmstrip;
    GlobalMivoLookAndFeel engineLook;
    juce::OwnedArray<juce::Slider> sliders;
    juce::OwnedArray<juce::ToggleButton> buttons;
    juce::OwnedArray<juce::ComboBox> combos;
};

/** Both interfaces draw every knob with the same frame. */
bool sameKnobs(const juce::Image& a, const juce::Image& b)
{
    // Compares every third pixel in both directions, 16 * 16 = 256 samples per knob, and requires
    // exactly equal colours. Buttons and combo boxes are not compared.
    for (int i = 0; i < numKnobs; ++i)
    {
        const auto k = knobBounds(i);

        for (int y = k.getY(); y < k.getBottom(); y += 3)
            for (int x = k.getX(); x < k.getRight(); x += 3)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
    }

    return true;
}

juce::Image render(juce::Component& c)
{
    // Each call draws into a new, transparent image, so nothing from an earlier drawing can enter
    // the comparison. No window is needed.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
    return image;
}

void repaint(benchmark::State& state, bool script)
{
    // Declared outside the inner block so that JUCE outlives both interfaces, on the early returns
    // too.
    juce::ScopedJuceInitialiser_GUI gui;
    {
        // Must come before the plain interface: its controller writes the strip file that the
        // plain one loads.
        WidgetInterface ours;
        PlainInterface plain(juce::File(ours.mc.stripReference));

        // Expects one wrapper per widget, 60 + 20 + 20 = 100. With fewer, the view would have less
        // to draw and the comparison would mean nothing.
        if (! ours.compiled || ours.view->getNumWrappers() != numKnobs + numButtons + numCombos)
        {
            state.SkipWithError("the interface script did not build");
            return;
        }

        if (! sameKnobs(render(*ours.view), render(plain)))
        {
            // When this variable names a folder, both drawings are written there, so that the
            // difference can be looked at.
            if (auto* dir = std::getenv("MIVO_BENCH_DUMP"))
            {
                juce::FileOutputStream a(juce::File(dir).getChildFile("ours.png")), b(juce::File(dir).getChildFile("plain.png"));
                // JUCE's file stream appends to an existing file. Going back to the start and
                // truncating replaces the images of an earlier run.
                a.setPosition(0); a.truncate(); b.setPosition(0); b.truncate();
                juce::PNGImageFormat().writeImageToStream(render(*ours.view), a);
                juce::PNGImageFormat().writeImageToStream(render(plain), b);
            }

            state.SkipWithError("the knobs are drawn differently");
            return;
        }

        juce::Component& target = script ? static_cast<juce::Component&>(*ours.view) : plain;
        // Allocated once, outside the loop, so that the time covers painting alone. Each pass
        // paints over the one before.
        juce::Image image(juce::Image::ARGB, width, height, true);

        for (auto _ : state)
        {
            juce::Graphics g(image);
            target.paintEntireComponent(g, true);
            benchmark::DoNotOptimize(image.getPixelAt(10, 10));
        }

        state.counters["widgets"] = numKnobs + numButtons + numCombos;
    }
}

// Builds an event for a direct call of the component's mouse methods, with no window or real
// pointer. Positions are relative to the component, and downAt is where the drag began, from which
// a slider can work out the distance.
juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> position, juce::Point<float> downAt, bool down)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto mods = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
    return juce::MouseEvent(source, position, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), downAt,
                            juce::Time::getCurrentTime(), 1, false);
}

void knobLatency(benchmark::State& state, bool script)
{
    juce::ScopedJuceInitialiser_GUI gui;
    {
        WidgetInterface ours;

        if (! ours.compiled)
        {
            state.SkipWithError("the interface script did not build");
            return;
        }

        // The cast gives null when the view has no widget for K0 or one of another type. That is
        // checked below, before the pointer is used.
        auto* knob = dynamic_cast<MvSlider*>(ours.view->getWidgetForScriptComponent(ours.processor->getScriptingContent()->getComponentWithName("K0")));

        // The peer writes the same attribute from a plain slider, so onControl runs the same way.
        juce::Slider plain(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        plain.setRange(0.0, 1.0, 0.01);
        plain.setBounds(knobBounds(0));
        // JUCE's slider calls this during mouseDrag, so the attribute is written before the drag
        // call returns, and the wait that follows is for onControl.
        plain.onValueChange = [&] { ours.processor->setAttribute(0, (float) plain.getValue(), juce::dontSendNotification); };

        if (knob == nullptr)
        {
            state.SkipWithError("no knob widget");
            return;
        }

        juce::Slider& target = script ? static_cast<juce::Slider&>(*knob) : plain;
        const juce::Point<float> start(24.0f, 24.0f);
        // A drag needs its press first. One press serves all iterations, so only the drag events
        // are timed.
        target.mouseDown(mouseAt(target, start, start, true));
        int step = 0;
        bool allArrived = true;

        for (auto _ : state)
        {
            // Alternate between two drag distances so that every event changes the value.
            const auto to = start.translated((step++ % 2 == 0) ? 40.0f : 20.0f, 0.0f);
            // Read before the drag is sent. Read afterwards, it could already include a fast
            // callback, and the loop would wait for another until the timeout.
            const int before = ours.processor->finished.load();
            const auto t0 = std::chrono::steady_clock::now();
            target.mouseDrag(mouseAt(target, to, start, true));

            // Spins without sleeping, since a sleep would add its own length to the latency. It
            // does not run the message loop either.
            while (ours.processor->finished.load() == before)
            {
                // Gives up after two seconds, so that a lost callback ends in an error instead of
                // a hang. The break leaves only this wait, and later iterations still run.
                if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(2))
                {
                    allArrived = false;
                    break;
                }
            }

            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }

        target.mouseUp(mouseAt(target, start, start, false));

        // A callback run directly inside mouseDrag would raise finished too and give a short time
        // without any change of thread, so such a run is reported as an error.
        if (ours.processor->ranOnBenchThread.load() != 0)
            state.SkipWithError("onControl ran on the message thread, not on the scripting thread");

        if (! allArrived)
            state.SkipWithError("an onControl callback did not arrive");

        // Confirms that the drags reached the attribute. The tolerance allows for the rounding
        // from the slider's double to float.
        if (std::abs(ours.processor->getAttribute(0) - (float) target.getValue()) > 1e-6f)
            state.SkipWithError("the attribute does not hold the knob's value");
    }
}
} // namespace

BENCHMARK_CAPTURE(repaint, ScriptInterface, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(repaint, PlainJuceWidgets, false)->Unit(benchmark::kMicrosecond);
// Manual time makes the benchmark use the seconds passed to SetIterationTime, which leaves out the
// preparation of each drag.
BENCHMARK_CAPTURE(knobLatency, MvSliderToOnControl, true)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(knobLatency, PlainSliderToOnControl, false)->UseManualTime()->Unit(benchmark::kMicrosecond);
