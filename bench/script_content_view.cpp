// The interface on screen: building the widgets of a 100-component interface (knobs, buttons,
// combo boxes, labels, panels) from its property tree through the content view's wrappers,
// against making the same 100 JUCE widgets by hand; the latency from a host parameter change to
// the end of the control callback, against calling that callback directly; and how many widget
// updates 1,000 property changes of one component make within one dispatcher tick, against 1,000
// direct bounds changes of a JUCE widget.

#include "MinimalProcessor.h"
#include "ScriptInterface.h"

#include "scripting/view/ScriptContentComponent.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "scripting/view/ScriptCreatedComponentWrapper.h"
#include "scripting/view/ScriptedControlAudioParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using mivo::bench::ScriptInterface;

constexpr int numPerKind = 20;
const char* const kinds[] = { "addKnob", "addButton", "addComboBox", "addLabel", "addPanel" };

juce::String hundredComponents()
{
    juce::String init;

    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < numPerKind; ++i)
            init << "Content." << kinds[k] << "(\"C" << k << "_" << i << "\", " << 110 * k << ", " << 30 * i << ");\n";

    return init;
}

/** A label set up as the label wrapper sets up a script label's defaults: font, the nine
    colours, editability and justification. */
juce::Label* makeLabel()
{
    auto* l = new juce::Label();
    l->setFont(juce::Font(mivo::PlatformFonts::resolveFamilyName("Arial"), 13.0f, juce::Font::plain));
    const juce::Colour text(0xffffffff), background(0x00000000), item(0x00000000);

    for (auto [id, colour] : { std::pair<int, juce::Colour> { juce::Label::textColourId, text },
                               { juce::Label::backgroundColourId, background },
                               { juce::Label::backgroundWhenEditingColourId, background },
                               { juce::Label::textWhenEditingColourId, text },
                               { juce::TextEditor::highlightColourId, text },
                               { juce::TextEditor::highlightedTextColourId, juce::Colours::black },
                               { juce::TextEditor::focusedOutlineColourId, item },
                               { juce::CaretComponent::caretColourId, text },
                               { juce::Label::outlineColourId, item } })
        l->setColour(id, colour);

    l->setEditable(true, false, false);
    l->setWantsKeyboardFocus(true);
    l->setJustificationType(juce::Justification::centred);
    return l;
}

/** The same widgets made by hand, at the same places, in the same parent. */
void makeByHand(juce::Component& parent, juce::OwnedArray<juce::Component>& widgets, const mivo::ScriptingApi::Content& content)
{
    widgets.clearQuick(true);

    for (int i = 0; i < content.getNumComponents(); ++i)
    {
        juce::Component* w = nullptr;

        switch (i / numPerKind)
        {
            // The script knob shows its value in a text box under it: so does this one.
            case 0: w = new juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow); break;
            case 1: w = new juce::ToggleButton(); break;
            case 2: w = new juce::ComboBox(); break;
            case 3: w = makeLabel(); break;
            default: w = new juce::Component(); break;
        }

        auto* c = content.getComponentAtIndex(i);
        w->setName(c->getName().toString());
        w->setComponentID(c->getName().toString());
        w->setBounds(c->getPosition());
        w->setEnabled(true);
        w->setInterceptsMouseClicks(true, true);
        parent.addAndMakeVisible(widgets.add(w));
    }
}

bool sameWidgets(const mivo::ScriptContentComponent& view, const juce::Component& handParent)
{
    if (view.getNumWrappers() != handParent.getNumChildComponents())
        return false;

    for (int i = 0; i < view.getNumWrappers(); ++i)
        if (view.getWrapper(i)->getComponent()->getBounds() != handParent.getChildComponent(i)->getBounds())
            return false;

    return view.getNumWrappers() == 100;
}

template <bool viaView>
void timeBuild(benchmark::State& state)
{
    mivo::bench::Controller<> mc;
    ScriptInterface ui(&mc, hundredComponents(), "sum += value;");
    mivo::ScriptContentComponent view(&ui);
    view.setSize(600, 600);
    juce::Component handParent;
    juce::OwnedArray<juce::Component> handWidgets;
    makeByHand(handParent, handWidgets, *ui.getScriptingContent());

    if (! ui.ok || ! sameWidgets(view, handParent))
    {
        state.SkipWithError("the view and the hand-made widgets disagree");
        return;
    }

    for (auto _ : state)
    {
        if constexpr (viaView)
            view.rebuildWrappers(ui.getScriptingContent());
        else
            makeByHand(handParent, handWidgets, *ui.getScriptingContent());
    }

    state.SetItemsProcessed(state.iterations() * 100);
}

void BM_ContentViewBuild100Widgets(benchmark::State& state)
{
    timeBuild<true>(state);
}

void BM_HandMade100JuceWidgets(benchmark::State& state)
{
    timeBuild<false>(state);
}

//==============================================================================

template <bool viaHost>
void timeHostChange(benchmark::State& state)
{
    mivo::bench::Controller<> mc;
    ScriptInterface ui(&mc, "const var K = Content.addKnob(\"K\", 0, 0); K.set(\"max\", 100); K.set(\"stepSize\", 1); "
                            "K.set(\"isPluginParameter\", true);",
                       "sum += value;");
    mivo::bench::MinimalProcessor face;
    auto* knob = ui.getScriptingContent()->getComponentAtIndex(0);
    mivo::ScriptedControlAudioParameter parameter(knob, face, mc, &ui, 0);
    auto& engine = *ui.engine;

    auto direct = [&](double v) {
        engine.setCallbackParameter(0, 0, juce::var(knob));
        engine.setCallbackParameter(0, 1, v);
        juce::Result r = juce::Result::ok();
        engine.executeCallback(0, &r);
    };

    // Both sides add the same values (1 and 2) to the sum.
    const double start = ui.sum();
    parameter.setValue(0.01f);
    parameter.setValue(0.02f);
    const double viaParameter = ui.sum() - start;
    direct(1.0);
    direct(2.0);
    const double viaCalls = ui.sum() - start - viaParameter;

    if (! ui.ok || viaParameter != 3.0 || viaCalls != 3.0)
    {
        state.SkipWithError("the host path and the direct call disagree");
        return;
    }

    int step = 0;

    for (auto _ : state)
    {
        // A new value each time: an unchanged one would not reach the script.
        step = (step + 1) % 100;

        if constexpr (viaHost)
            parameter.setValue((float) step / 100.0f);
        else
            direct((double) step);
    }
}

void BM_HostParameterChangeToOnControl(benchmark::State& state)
{
    timeHostChange<true>(state);
}

void BM_DirectOnControlCall(benchmark::State& state)
{
    timeHostChange<false>(state);
}

//==============================================================================
template <bool viaView>
void timeThousandChanges(benchmark::State& state)
{
    mivo::bench::Controller<> mc;
    ScriptInterface ui(&mc, "const var P = Content.addPanel(\"P\", 0, 0);", {});
    mivo::ScriptContentComponent view(&ui);
    auto* wrapper = view.getWrapper(0);
    auto* panel = ui.getScriptingContent()->getComponentAtIndex(0);
    auto& dispatcher = ui.getScriptingContent()->getUpdateDispatcher();

    /** Counts what reaches the widget by hand: every bounds change. */
    struct CountingWidget : public juce::Component
    {
        void moved() override { ++updates; }
        int updates = 0;
    } hand;

    const int before = wrapper->getNumAsyncPropertyUpdates();
    long long widgetUpdates = 0;

    for (auto _ : state)
    {
        if constexpr (viaView)
        {
            for (int i = 1; i <= 1000; ++i)
                panel->set("x", i);

            dispatcher.deliverPendingUpdates(); // one tick
            panel->set("x", 0);
            dispatcher.deliverPendingUpdates();
        }
        else
        {
            for (int i = 1; i <= 1000; ++i)
                hand.setTopLeftPosition(i, 0);

            hand.setTopLeftPosition(0, 0);
        }
    }

    widgetUpdates = viaView ? (long long) (wrapper->getNumAsyncPropertyUpdates() - before) : (long long) hand.updates;

    if (viaView && wrapper->getComponent()->getX() != 0)
        state.SkipWithError("the widget did not follow");

    // Per 1,000 changes (the reset to 0 counts as one more change on each side).
    state.counters["widgetUpdatesPer1000"] = benchmark::Counter((double) widgetUpdates / (double) state.iterations() - 1.0);
}

void BM_ContentView1000PropertyChanges(benchmark::State& state)
{
    timeThousandChanges<true>(state);
}

void BM_Juce1000BoundsChanges(benchmark::State& state)
{
    timeThousandChanges<false>(state);
}
} // namespace

BENCHMARK(BM_ContentViewBuild100Widgets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandMade100JuceWidgets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostParameterChangeToOnControl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectOnControlCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContentView1000PropertyChanges)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Juce1000BoundsChanges)->Unit(benchmark::kMicrosecond);
