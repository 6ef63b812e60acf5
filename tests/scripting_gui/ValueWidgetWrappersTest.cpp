// The slider, button and combo box wrappers: property tables mapped onto the engine widgets, and
// user gestures sent into the view's window reaching the processor attribute and onControl.

#include "scripting_gui/ContentViewRig.h"

#include "scripting/view/ButtonWrapper.h"
#include "scripting/view/ComboBoxWrapper.h"
#include "scripting/view/SliderWrapper.h"
#include "scripting/view/ValuePopup.h"
#include "toolkit/fonts/BuiltInTypefaces.h"
#include "toolkit_gui/PeerEvents.h"
#include "ui/widgets/MvComboBox.h"
#include "ui/widgets/MvSlider.h"
#include "ui/widgets/MvToggleButton.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
// The raw string keeps "\n" in the combo box items as a backslash and an n, so it is the script's
// own parser that makes the line breaks and the box ends up with three items. The positions matter
// as well: K at (100, 50) with 40 x 40 is what the expected bounds and popup positions are worked
// out from. R1 to R3 share one radio group, while B stands outside it. "calls" has to exist
// because the control callback pushes into it.
const juce::String widgetScript = R"(
const var K = Content.addKnob("K", 100, 50);
K.set("width", 40);
K.set("height", 40);
const var B = Content.addButton("B", 200, 50);
const var C = Content.addComboBox("C", 200, 100);
C.set("items", "A\nB\nC");
const var R1 = Content.addButton("R1", 10, 200);
const var R2 = Content.addButton("R2", 150, 200);
const var R3 = Content.addButton("R3", 290, 200);
R1.set("radioGroup", 4);
R2.set("radioGroup", 4);
R3.set("radioGroup", 4);
const var M = Content.addButton("M", 10, 300);
M.set("isMomentary", true);
var calls = [];
)";

// Body of the control callback. It appends an [id, value] pair per call, so the order of the array
// is the order in which the callback ran. A recompile needs this text passed again together with
// the script.
const juce::String recordCalls = "calls.push([number.getId(), value]);";

// Looks widgets up by component name on each access instead of keeping pointers, because a
// recompile replaces the widgets and a stored reference would then be stale.
struct WidgetViewRig : public ContentViewRig
{
    WidgetViewRig() : ContentViewRig(widgetScript, recordCalls) {}

    // The cast result is dereferenced at once, so a widget of the expected type must exist by
    // then. After a recompile, wait for the new view before calling these accessors.
    MvSlider& knob() const { return *dynamic_cast<MvSlider*>(widget("K")); }
    MvToggleButton& button(const juce::String& name) const { return *dynamic_cast<MvToggleButton*>(widget(name)); }
    MvComboBox& combo() const { return *dynamic_cast<MvComboBox*>(widget("C")); }

    // Attributes are addressed by the component's index in the content, the same index the widgets
    // are bound to. Reading the processor directly shows whether a gesture arrived there,
    // independent of what the widget displays.
    float attribute(const juce::String& name) const
    {
        return scripts.processor->getAttribute(content().getComponentIndex(name));
    }

    /** Sets a property as a script would and waits until the dispatcher has delivered it. */
    void setProperty(const juce::String& name, const juce::String& property, const juce::var& value)
    {
        // Setting the property only queues an update for the widget. Waiting for an empty queue
        // and then running the message loop a little longer lets a test read the widget straight
        // after this call.
        component(name)->set(property, value);
        waitFor([&] { return content().getUpdateDispatcher().getNumQueuedRequests() == 0; });
        pumpMessages(10);
    }

    // Copies the script's array into plain pairs, so a result does not grow when later callbacks
    // run. It is empty when "calls" holds no array.
    std::vector<std::pair<juce::String, double>> calls() const
    {
        std::vector<std::pair<juce::String, double>> result;

        if (auto* a = scripts.get("calls").getArray())
            for (auto& c : *a)
                result.emplace_back(c[0].toString(), (double) c[1]);

        return result;
    }

    // Sends its events to the tile's window, so the tile has to exist first. It does, because the
    // base class is constructed before this member.
    PeerEvents input { *tile };
};
} // namespace

TEST(ValueWidgetWrappers, EachValueComponentGetsItsEngineWidget)
{
    WidgetViewRig rig;

    EXPECT_NE(dynamic_cast<ScriptCreatedComponentWrappers::SliderWrapper*>(rig.wrapper("K")), nullptr);
    EXPECT_NE(dynamic_cast<ScriptCreatedComponentWrappers::ButtonWrapper*>(rig.wrapper("B")), nullptr);
    EXPECT_NE(dynamic_cast<ScriptCreatedComponentWrappers::ComboBoxWrapper*>(rig.wrapper("C")), nullptr);

    // Bound to the attribute at the component's index.
    EXPECT_EQ(rig.knob().getBoundProcessor(), static_cast<Processor*>(rig.scripts.processor));
    // Attribute index and component index must agree, otherwise a gesture on one widget would
    // write the value of another component.
    EXPECT_EQ(rig.knob().getAttributeIndex(), rig.content().getComponentIndex("K"));
    EXPECT_EQ(rig.combo().getAttributeIndex(), rig.content().getComponentIndex("C"));
    EXPECT_EQ(rig.combo().getNumItems(), 3);
    // Item ids start at 1: index 0 has id 1 and index 2 has id 3. That leaves the value 0 free to
    // mean that nothing is selected.
    EXPECT_EQ(rig.combo().getItemId(0), 1);
    EXPECT_EQ(rig.combo().getItemText(2), "C");
    EXPECT_EQ(rig.knob().getBounds(), juce::Rectangle<int>(100, 50, 40, 40));
}

TEST(ValueWidgetWrappers, SliderRangesAreCheckedAndSkewedByTheirMiddle)
{
    WidgetViewRig rig;

    // "enabled" and the last three fields are what the widget must show. A rejected range is
    // expected to disable the knob and fall back to 0..1 with skew 1, not to keep the previous
    // range.
    struct Case
    {
        double min, max, step, middle;
        bool enabled;
        double shownMin, shownMax, skew;
    };

    // The skew puts the middle position at half travel: ln 0.5 / ln((middle - min) / (max - min)).
    // For -10..10 with middle -1 the proportion is 9 / 20 = 0.45, which gives 0.868053. In 0..1
    // the middle -1 lies outside the range, so the skew stays 1. A middle equal to the maximum has
    // proportion 1, whose logarithm is 0 and could not be divided by.
    const Case cases[] = {
        { 0.0, 1.0, 0.0, -1.0, false, 0.0, 1.0, 1.0 },       // step 0 disables
        { 0.0, 1.0, 0.1, -1.0, true, 0.0, 1.0, 1.0 },        // a working range again
        { -200000.0, 0.0, 1.0, -1.0, false, 0.0, 1.0, 1.0 }, // beyond -100,000
        { 0.0, 200000.0, 1.0, -1.0, false, 0.0, 1.0, 1.0 },  // beyond 100,000
        { -100000.0, 100000.0, 1.0, 50000.0, true, -100000.0, 100000.0, 2.409421 }, // ln 0.5 / ln 0.75
        { 1.0, 0.0, 0.1, -1.0, false, 0.0, 1.0, 1.0 },       // reversed
        { -10.0, 10.0, 0.1, -1.0, true, -10.0, 10.0, 0.868053 },
        { -10.0, 10.0, 0.1, 10.0, true, -10.0, 10.0, 1.0 },  // a middle at the end leaves the skew
    };

    // The rows run on one knob, so a valid row after an invalid one also proves that the knob
    // recovers.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.min) + ".." + juce::String(c.max) + " step " + juce::String(c.step));
        // The four properties arrive one at a time, so the knob passes through mixed ranges on the
        // way. Going from -200000..0 to 0..200000, for example, it briefly has 0..0. The checks
        // therefore come after the last of them.
        rig.setProperty("K", "middlePosition", c.middle);
        rig.setProperty("K", "stepSize", c.step);
        rig.setProperty("K", "min", c.min);
        rig.setProperty("K", "max", c.max);

        // A refresh of the whole view (as after a recompile or a preset) keeps an invalid range disabled.
        rig.view->refreshAllComponents();

        auto& k = rig.knob();
        EXPECT_EQ(k.isEnabled(), c.enabled);
        EXPECT_EQ(k.getMinimum(), c.shownMin);
        EXPECT_EQ(k.getMaximum(), c.shownMax);
        EXPECT_NEAR(k.getSkewFactor(), c.skew, 1e-6);
    }
}

TEST(ValueWidgetWrappers, TempoSyncUsesItsTableWithStepOne)
{
    // The limits -3 and 30 are set after the mode and must have no effect: the range stays 0..18,
    // the indices of the tempo table, in steps of 1. Index 9 reads as "1/8T".
    WidgetViewRig rig;
    rig.setProperty("K", "mode", "TempoSync");
    rig.setProperty("K", "min", -3);
    rig.setProperty("K", "max", 30);

    auto& k = rig.knob();
    EXPECT_EQ(k.getDisplayMode(), MvSlider::TempoSync);
    EXPECT_EQ(k.getMinimum(), 0.0);
    EXPECT_EQ(k.getMaximum(), 18.0);
    EXPECT_EQ(k.getInterval(), 1.0);
    EXPECT_TRUE(k.isEnabled());
    EXPECT_EQ(k.getTextFromValue(9.0), "1/8T");
}

TEST(ValueWidgetWrappers, SliderPropertiesSetTheWidgetState)
{
    WidgetViewRig rig;

    // Pairs a property value with a predicate on the widget, so properties that end up in quite
    // different getters can share one loop.
    struct Case
    {
        const char* property;
        juce::var value;
        std::function<bool(MvSlider&)> holds;
    };

    // The rows build on each other, so their order matters. "Knob" gives the diagonal drag style
    // because "Diagonal" was the last drag direction set, and the text box is tested in both
    // states while the style is a linear bar. A sensitivity of 0.5 gives a drag distance of 125
    // pixels, half of JUCE's default of 250. The last row enables the knob again for the tooltip
    // check below.
    const Case cases[] = {
        { "dragDirection", "Vertical", [](MvSlider& s) { return s.getSliderStyle() == juce::Slider::RotaryVerticalDrag; } },
        { "dragDirection", "Horizontal", [](MvSlider& s) { return s.getSliderStyle() == juce::Slider::RotaryHorizontalDrag; } },
        { "dragDirection", "Diagonal", [](MvSlider& s) { return s.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag; } },
        { "style", "Horizontal", [](MvSlider& s) { return s.getSliderStyle() == juce::Slider::LinearBar; } },
        { "showTextBox", false, [](MvSlider& s) { return s.getTextBoxPosition() == juce::Slider::NoTextBox && ! s.isTextBoxEnabled()
                                                          && s.findColour(juce::Slider::textBoxOutlineColourId).isTransparent(); } },
        { "showTextBox", true, [](MvSlider& s) { return s.getTextBoxPosition() == juce::Slider::TextBoxAbove && s.isTextBoxEnabled(); } },
        { "style", "Vertical", [](MvSlider& s) { return s.getSliderStyle() == juce::Slider::LinearBarVertical; } },
        { "style", "Range", [](MvSlider& s) { return s.getSliderStyle() == juce::Slider::TwoValueHorizontal; } },
        { "style", "Knob", [](MvSlider& s) { return s.getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag; } },
        { "mouseSensitivity", 0.5, [](MvSlider& s) { return s.getMouseDragSensitivity() == 125; } },
        { "scrollWheel", false, [](MvSlider& s) { return ! s.isScrollWheelEnabled(); } },
        { "useUndoManager", false, [](MvSlider& s) { return ! s.isUndoable(); } },
        { "enableMidiLearn", false, [](MvSlider& s) { return ! s.isContextMenuEnabled(); } },
        { "mode", "Frequency", [](MvSlider& s) { return s.getDisplayMode() == MvSlider::Frequency; } },
        { "mode", "Linear", [](MvSlider& s) { return s.getDisplayMode() == MvSlider::Linear; } },
        { "suffix", " px", [](MvSlider& s) { return s.getTextValueSuffix() == " px"; } },
        { "defaultValue", 0.5, [](MvSlider& s) { return s.getDoubleClickReturnValue() == 0.5; } },
        { "itemColour", (int) 0xff112233, [](MvSlider& s) { return s.findColour(juce::Slider::thumbColourId) == juce::Colour(0xff112233)
                                                                    && s.findColour(ComponentColourIds::componentFillTopColourId) == juce::Colour(0xff112233); } },
        { "tooltip", "Cutoff", [](MvSlider& s) { return s.getTooltip() == "Cutoff"; } },
        { "enabled", false, [](MvSlider& s) { return ! s.isEnabled(); } },
        { "enabled", true, [](MvSlider& s) { return s.isEnabled(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.property) + " = " + c.value.toString());
        rig.setProperty("K", c.property, c.value);
        EXPECT_TRUE(c.holds(rig.knob()));
    }

    // A tooltip with "{VALUE}" shows the value text after each value update.
    rig.setProperty("K", "tooltip", "Gain: {VALUE}");
    // The new value reaches the widget asynchronously, hence the wait. The " px" in the expected
    // text is the suffix that one of the rows above left on the knob.
    rig.component("K")->setValue(0.25);
    ASSERT_TRUE(rig.waitFor([&] { return rig.knob().getTooltip() == "Gain: 0.25 px"; }));
}

TEST(ValueWidgetWrappers, DraggingAKnobSetsTheAttributeRunsOnControlPerChangeAndShowsTheValuePopup)
{
    WidgetViewRig rig;
    rig.setProperty("K", "showValuePopup", "Right");
    auto& k = rig.knob();
    // Calls recorded before the gesture stay in the array, so the comparisons below start at this
    // offset.
    const auto before = rig.calls().size();
    std::vector<double> heard;

    // Hears the slider's changes directly on the widget, which gives an independent record to hold
    // the script's calls against.
    struct Recorder : juce::Slider::Listener
    {
        std::vector<double>& values;
        explicit Recorder(std::vector<double>& v) : values(v) {}
        void sliderValueChanged(juce::Slider* s) override { values.push_back(s->getValue()); }
    } recorder { heard };
    k.addListener(&recorder);

    auto p = rig.input.centreOf(k);
    rig.input.press(p);

    // Eight steps of 10 pixels. The attribute is compared right after each drag without running
    // the message loop, so the value has to be written during the mouse event itself. The callback
    // may come later.
    for (int i = 0; i < 8; ++i)
    {
        p.x += 10.0f;
        rig.input.drag(p);
        EXPECT_NEAR(rig.attribute("K"), (float) k.getValue(), 1e-6f);
    }

    // The popup is shown in the tile beside the knob while the drag lasts, with the value text.
    auto* popup = rig.wrapper("K")->getValuePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getParentComponent(), rig.tile.get());
    EXPECT_TRUE(popup->isVisible());
    // The knob's right edge is at 100 + 40 = 140, and the popup keeps a gap of 10 pixels.
    EXPECT_EQ(popup->getX(), 150);
    ASSERT_TRUE(rig.waitFor([&] { return popup->getCurrentText() == k.getTextFromValue(k.getValue()); }));

    rig.input.release(p);
    // The recorder is a local that is destroyed before the rig, so it has to be unregistered while
    // both are alive.
    k.removeListener(&recorder);

    // A drag step need not change the value, but with fewer than four changes the one-to-one
    // comparison would show little.
    ASSERT_GE(heard.size(), 4u);
    // Waits for the expected number of calls, then runs the loop a little longer before demanding
    // equality. Without that extra time a surplus call arriving late would go unnoticed.
    ASSERT_TRUE(rig.waitFor([&] { return rig.calls().size() >= before + heard.size(); }, 5000));
    pumpMessages(100);
    const auto calls = rig.calls();
    ASSERT_EQ(calls.size(), before + heard.size());

    for (size_t i = 0; i < heard.size(); ++i)
    {
        EXPECT_EQ(calls[before + i].first, "K");
        EXPECT_NEAR(calls[before + i].second, heard[i], 1e-6);
    }

    // 200 ms after the drag the popup is gone.
    ASSERT_TRUE(rig.waitFor([&] { return rig.wrapper("K")->getValuePopup() == nullptr; }, 2000));
}

TEST(ValueWidgetWrappers, ThePopupSitsWhereShowValuePopupSays)
{
    WidgetViewRig rig;

    // The popup is centred along the knob's side: for "Right" y is 50 + (40 - 20) / 2 = 60, for
    // "Above" x is 100 + (40 - 30) / 2 = 105. The gaps differ by side: 10 pixels left and right
    // (100 - 30 - 10 = 60), 5 above (50 - 20 - 5 = 25) and none below (50 + 40 = 90).
    struct Case
    {
        const char* where;
        juce::Point<int> topLeft;
    };

    // Widget (100, 50, 40, 40), popup 30 x 20.
    for (auto c : { Case { "Right", { 150, 60 } }, Case { "Above", { 105, 25 } }, Case { "Left", { 60, 60 } },
                    Case { "Below", { 105, 90 } } })
    {
        rig.setProperty("K", "showValuePopup", c.where);
        auto* w = rig.wrapper("K");
        w->showValuePopup();
        ASSERT_NE(w->getValuePopup(), nullptr);
        // A fixed size makes the expected positions independent of text and font. It must be set
        // before the position is updated, because the position is worked out from the size.
        w->getValuePopup()->setSize(30, 20);
        w->updatePopupPosition();
        EXPECT_EQ(w->getValuePopup()->getPosition(), c.topLeft) << c.where;
    }
}

TEST(ValueWidgetWrappers, AValuePopupFunctionGivesTheText)
{
    WidgetViewRig rig;
    // The compile replaces the view's widgets, so the test waits until K has a slider again before
    // touching it.
    rig.compile(widgetScript + "K.setValuePopupFunction(function(v) { return \"v=\" + v; });", recordCalls);
    ASSERT_TRUE(rig.waitFor([&] { return dynamic_cast<MvSlider*>(rig.widget("K")) != nullptr; }));
    // Changes the widget alone, without notifying listeners, so the text has to come from the
    // value the knob shows.
    rig.knob().setValue(0.5, juce::dontSendNotification);
    EXPECT_EQ(rig.wrapper("K")->getTextForValuePopup(), "v=0.5");
}

TEST(ValueWidgetWrappers, ShiftClickOpensTheInlineEditorOfTheKnob)
{
    WidgetViewRig rig;
    rig.input.click(rig.input.centreOf(rig.knob()), juce::ModifierKeys::shiftModifier);
    // The text box is the sign that the inline editor is open. The popup must stay away, since
    // both start from a press on the knob.
    auto* box = rig.knob().getTextBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isShowing());
    EXPECT_EQ(rig.wrapper("K")->getValuePopup(), nullptr) << "a shift-click is no drag";
}

TEST(ValueWidgetWrappers, ButtonsToggleRadioGroupsClearOthersAndMomentaryButtonsFollowThePress)
{
    WidgetViewRig rig;
    const auto before = rig.calls().size();

    rig.input.click(rig.input.centreOf(rig.button("B")));
    EXPECT_TRUE(rig.button("B").getToggleState());
    EXPECT_EQ(rig.attribute("B"), 1.0f);

    // The expected attribute of the three group members after a click. Exactly one of them is 1
    // per step.
    struct Step
    {
        const char* clicked;
        float r1, r2, r3;
    };

    // The order R1, R3, R2 moves the selection both forwards and backwards through the group.
    // Attributes and toggle states are both checked, because clearing only the look of the other
    // buttons would leave their old values in the processor.
    for (auto s : { Step { "R1", 1, 0, 0 }, Step { "R3", 0, 0, 1 }, Step { "R2", 0, 1, 0 } })
    {
        // Keeps two clicks in quick succession from being taken as a double click.
        rig.input.waitOutDoubleClick();
        rig.input.click(rig.input.centreOf(rig.button(s.clicked)));
        EXPECT_EQ(rig.attribute("R1"), s.r1) << s.clicked;
        EXPECT_EQ(rig.attribute("R2"), s.r2) << s.clicked;
        EXPECT_EQ(rig.attribute("R3"), s.r3) << s.clicked;
        EXPECT_EQ(rig.button("R1").getToggleState(), s.r1 > 0.5f);
        EXPECT_EQ(rig.button("R2").getToggleState(), s.r2 > 0.5f);
        EXPECT_EQ(rig.button("R3").getToggleState(), s.r3 > 0.5f);
    }

    auto& m = rig.button("M");
    EXPECT_TRUE(m.getMomentary());
    // Press and release use the same point, so the release lands on the button and ends an
    // ordinary click.
    const auto centre = rig.input.centreOf(m);
    rig.input.waitOutDoubleClick();
    rig.input.press(centre);
    EXPECT_TRUE(m.getToggleState());
    EXPECT_EQ(rig.attribute("M"), 1.0f);
    rig.input.release(centre);
    EXPECT_FALSE(m.getToggleState());
    EXPECT_EQ(rig.attribute("M"), 0.0f);

    // The release of M is the last gesture, so its 0 as the newest entry means that the earlier
    // callbacks are in too. The first new entry must then belong to B, which was clicked first.
    ASSERT_TRUE(rig.waitFor([&] {
        const auto c = rig.calls();
        return ! c.empty() && c.back().first == "M" && c.back().second == 0.0;
    }, 5000));
    const auto calls = rig.calls();
    EXPECT_EQ(calls[before].first, "B");
    EXPECT_EQ(calls[before].second, 1.0);
}

TEST(ValueWidgetWrappers, ButtonPropertiesSetTheWidgetState)
{
    WidgetViewRig rig;

    struct Case
    {
        const char* property;
        juce::var value;
        std::function<bool(MvToggleButton&)> holds;
    };

    // Rows that would disturb later ones are undone within the table: the radio group goes back to
    // 0, the momentary mode is switched off and the button is enabled again. The press after the
    // loop depends on this. "enableMidiLearn" also has to bring back the context menu that
    // "saveInPreset" has just turned off, although that property is still false.
    const Case cases[] = {
        { "text", "Bypass", [](MvToggleButton& b) { return b.getButtonText() == "Bypass"; } },
        { "radioGroup", 9, [](MvToggleButton& b) { return b.getRadioGroupId() == 9; } },
        { "radioGroup", 0, [](MvToggleButton& b) { return b.getRadioGroupId() == 0; } },
        { "isMomentary", true, [](MvToggleButton& b) { return b.getMomentary(); } },
        { "isMomentary", false, [](MvToggleButton& b) { return ! b.getMomentary(); } },
        { "setValueOnClick", true, [](MvToggleButton& b) { return b.getTriggeredOnMouseDown(); } },
        { "saveInPreset", false, [](MvToggleButton& b) { return ! b.isContextMenuEnabled(); } },
        { "enableMidiLearn", true, [](MvToggleButton& b) { return b.isContextMenuEnabled(); } },
        { "useUndoManager", false, [](MvToggleButton& b) { return ! b.isUndoable(); } },
        { "textColour", (int) 0xff00ff00, [](MvToggleButton& b) { return b.findColour(ComponentColourIds::componentTextColourId) == juce::Colour(0xff00ff00); } },
        { "enabled", false, [](MvToggleButton& b) { return ! b.isEnabled(); } },
        { "enabled", true, [](MvToggleButton& b) { return b.isEnabled(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.property) + " = " + c.value.toString());
        rig.setProperty("B", c.property, c.value);
        EXPECT_TRUE(c.holds(rig.button("B")));
    }

    // "setValueOnClick": the press alone switches the button.
    rig.input.press(rig.input.centreOf(rig.button("B")));
    // Checked between press and release, since after the release an ordinary toggle button would
    // be on as well.
    EXPECT_TRUE(rig.button("B").getToggleState());
    rig.input.release(rig.input.centreOf(rig.button("B")));
}

TEST(ValueWidgetWrappers, ComboBoxItemsFontAndAlignmentFollowTheProperties)
{
    WidgetViewRig rig;

    // The empty line makes no item and uses up no id: "One" gets 1 and "Two" gets 2.
    rig.setProperty("C", "items", "One\n\nTwo");
    EXPECT_EQ(rig.combo().getNumItems(), 2);
    EXPECT_EQ(rig.combo().getItemId(1), 2);

    // Id 2 is "Two" in the old list and in the new one, so replacing the items must not drop the
    // selection.
    rig.component("C")->setValue(2);
    ASSERT_TRUE(rig.waitFor([&] { return rig.combo().getSelectedId() == 2; }));
    rig.setProperty("C", "items", "One\nTwo\nThree");
    EXPECT_EQ(rig.combo().getSelectedId(), 2) << "a selection that still exists stays";

    rig.setProperty("C", "text", "Pick one");
    EXPECT_EQ(rig.combo().getTextWhenNothingSelected(), "Pick one");

    rig.setProperty("C", "popupAlignment", "topRight");
    EXPECT_EQ(rig.combo().getProperties()["popupAlignment"].toString(), "topRight");

    rig.setProperty("C", "fontStyle", "Bold");
    rig.setProperty("C", "fontSize", 18.0);
    EXPECT_EQ(rig.combo().font.getHeight(), 18.0f);
    EXPECT_TRUE(rig.combo().font.isBold());
    ASSERT_NE(rig.combo().getTextLabel(), nullptr);
    EXPECT_EQ(rig.combo().getTextLabel()->getFont().getHeight(), 18.0f) << "the shown text uses it";
    // A new size makes JUCE lay out the label again, and its stock look and feel sets the label's
    // font in that step. A font put on the label just once would be lost here.
    rig.combo().setSize(140, 32);
    EXPECT_EQ(rig.combo().getTextLabel()->getFont().getHeight(), 18.0f) << "and keeps it through a new layout";

    // "Bold" is still set from above, so the plain result shows that the code font overrides the
    // style.
    rig.setProperty("C", "fontName", "Source Code Pro");
    EXPECT_EQ(rig.combo().font.getTypefaceName(), PlatformFonts::getCodeFont(18.0f).getTypefaceName());
    EXPECT_FALSE(rig.combo().font.isBold()) << "the code font is always plain";
}

// Items that come after the box was drawn are drawn at once, without waiting for the pointer to
// pass over the box: the box that read "(no choices)" asks for a choice.
TEST(ValueWidgetWrappers, ItemsThatComeAfterTheFirstDrawingAreDrawnAtOnce)
{
    // Uses a script of its own whose look and feel records the text of each drawing. That makes
    // repaints observable, which the state of the widget alone would not.
    ContentViewRig rig(R"(
const var E = Content.addComboBox("E", 10, 10);
E.set("text", "Choose one");
E.set("saveInPreset", false);
E.setValue(0);
var drawn = [];
const var laf = Content.createLocalLookAndFeel();
laf.registerFunction("drawComboBox", function(g, obj) { drawn.push(obj.text); g.fillAll(0xFF202020); });
E.setLocalLookAndFeel(laf);
)");

    // Gives an empty string as long as nothing has been drawn, so it can be polled from the start.
    const auto lastDrawn = [&rig] {
        const auto drawn = rig.scripts.get("drawn");
        return drawn.size() > 0 ? drawn[drawn.size() - 1].toString() : juce::String();
    };

    ASSERT_TRUE(rig.waitFor([&] { return lastDrawn() == "(no choices)"; })) << lastDrawn();

    // Until the window is drawn whole and nothing else asks for a drawing.
    auto numDrawn = rig.scripts.get("drawn").size();

    // Stops at the first round in which the count has not grown, and after 50 rounds at the
    // latest. A drawing still pending from the start could otherwise pass for the one that the new
    // items must cause.
    for (int i = 0; i < 50; ++i)
    {
        pumpMessages(100);
        const auto n = rig.scripts.get("drawn").size();

        if (n == numDrawn)
            break;

        numDrawn = n;
    }

    // Nothing is chosen among them, as an interface leaves a box whose choice is not listed.
    ASSERT_EQ((int) rig.component("E")->getValue(), 0);
    // Sets the property directly and moves no pointer, so the repaint has to follow from the new
    // items. The value 0 matches no id, which is why the box then shows its prompt and not an
    // item.
    rig.component("E")->set("items", "First\nSecond");
    EXPECT_TRUE(rig.waitFor([&] { return lastDrawn() == "Choose one"; })) << lastDrawn();
}

TEST(ValueWidgetWrappers, AComboBoxSelectionSendsTheItemId)
{
    WidgetViewRig rig;
    rig.tile->setWantsKeyboardFocus(true);
    rig.tile->grabKeyboardFocus();
    const auto before = rig.calls().size();

    rig.input.click(rig.input.centreOf(rig.combo()));

    // The menu can close and be deleted while messages run. The safe pointer turns null in that
    // case, and the test fails at the check instead of reading a deleted component.
    juce::Component::SafePointer<juce::Component> menu;
    auto& desktop = juce::Desktop::getInstance();
    // The menu opens as a desktop window of its own. It is recognised as a showing component other
    // than the tile with three children, one per item, so changing the number of items in the
    // script means changing this search.
    ASSERT_TRUE(rig.waitFor([&] {
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent(i); c != rig.tile.get() && c->isShowing() && c->getNumChildComponents() == 3)
                menu = c;
        return menu != nullptr;
    }));
    pumpMessages(100);
    ASSERT_NE(menu, nullptr);

    auto items = menu->getChildren();
    // Sorted from top to bottom, so that index 1 is the second item whatever the order of the
    // children.
    std::sort(items.begin(), items.end(), [](auto* a, auto* b) { return a->getY() < b->getY(); });

    PeerEvents menuInput(*menu);
    const auto target = items[1]->getBounds().getCentre().toFloat();
    // Carries on the clock of the first event source, so the menu does not receive events older
    // than the click that opened it.
    menuInput.time = rig.input.time;
    // Moves the pointer onto the item first and gives the menu time to highlight it, because a
    // JUCE menu chooses the highlighted item.
    menuInput.mouse(target, {});
    pumpMessages(300);
    menuInput.click(target);

    ASSERT_TRUE(rig.waitFor([&] { return rig.combo().getSelectedId() == 2; }));
    // The attribute holds the item id 2, not the index 1.
    EXPECT_EQ(rig.attribute("C"), 2.0f);
    ASSERT_TRUE(rig.waitFor([&] { return rig.calls().size() > before; }, 5000));
    EXPECT_EQ(rig.calls().back().first, "C");
    EXPECT_EQ(rig.calls().back().second, 2.0);
}

TEST(ValueWidgetWrappers, TheAutomationIdChoosesHowTheMacroBadgeIsFound)
{
    WidgetViewRig rig;
    auto* macros = rig.scripts.mc.getMacroChain();
    ASSERT_NE(macros, nullptr);
    const int index = rig.content().getComponentIndex("K");
    // The synchronous notification lets the badge be checked on the next line. Macros are counted
    // from 0 here but shown from 1, so macro 2 has the badge number 3.
    macros->getMacroControlData(2)->addParameter(rig.scripts.processor, index, "K", { 0.0, 1.0 }, false, false,
                                                  juce::sendNotificationSync);
    EXPECT_EQ(rig.knob().getConnectedMacro(), 2);
    EXPECT_EQ(rig.knob().getMacroBadge().getNumber(), 3);

    // A macro of -1 means no connection, and the badge must then be hidden. The macro connection
    // itself is never removed, so the empty id finds macro 2 again without adding it a second
    // time.
    struct Case
    {
        const char* automationId;
        int macro;
    };

    // An id is looked up among the custom automation connections (none here); the empty id
    // binds by attribute index again.
    for (auto c : { Case { "Cutoff", -1 }, Case { "", 2 } })
    {
        rig.setProperty("K", "automationID", c.automationId);
        EXPECT_EQ(rig.knob().getAutomationSlotId(), c.automationId);
        EXPECT_EQ(rig.knob().getConnectedMacro(), c.macro) << c.automationId;
        EXPECT_EQ(rig.knob().getMacroBadge().isVisible(), c.macro >= 0) << c.automationId;
    }
}

TEST(ValueWidgetWrappers, TheWheelMovesAnEnabledKnobOnly)
{
    WidgetViewRig rig;
    auto& k = rig.knob();
    juce::MouseWheelDetails wheel { 0.0f, 0.5f, false, false, false };
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Built by hand and passed straight to the slider, so the result depends on the knob's own
    // handling and not on how a window routes the wheel. The position is the centre of the 40 x 40
    // knob.
    const juce::MouseEvent e(source, { 20.0f, 20.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &k, &k, juce::Time::getCurrentTime(),
                             { 20.0f, 20.0f }, juce::Time::getCurrentTime(), 0, false);

    for (bool enabled : { true, false })
    {
        rig.setProperty("K", "enabled", enabled);
        // Both passes start from 0.5, so a different value afterwards can only come from the
        // wheel.
        k.setValue(0.5, juce::dontSendNotification);
        k.mouseWheelMove(e, wheel);
        EXPECT_EQ(k.getValue() != 0.5, enabled) << enabled;
    }
}

TEST(ValueWidgetWrappers, AReadOnlyMacroLocksTheWidgetsOfARebuiltView)
{
    WidgetViewRig rig;
    auto* macros = rig.scripts.mc.getMacroChain();

    // Connects the three kinds of widget to one macro with the read-only flag set, the argument
    // that is false in the badge test.
    for (auto* name : { "K", "B", "C" })
        macros->getMacroControlData(1)->addParameter(rig.scripts.processor, rig.content().getComponentIndex(name), name,
                                                      { 0.0, 1.0 }, true, false, juce::sendNotificationSync);

    // A recompile builds every widget anew; the lock survives the initial pass of each.
    const int rebuilds = rig.view->getNumRebuilds();
    // The rebuild count is read before this call, so the wait cannot be satisfied by an earlier
    // rebuild. Compiling the same script keeps the component indices, and with them the macro
    // connections, valid.
    rig.compile(widgetScript, recordCalls);
    ASSERT_TRUE(rig.waitFor([&] { return rig.view->getNumRebuilds() > rebuilds; }));

    EXPECT_FALSE(rig.knob().isEnabled());
    EXPECT_FALSE(rig.button("B").isEnabled());
    EXPECT_FALSE(rig.combo().isEnabled());
    EXPECT_TRUE(rig.button("R1").isEnabled()) << "an unconnected button stays enabled";
}
