// Building the widgets of a content: what its components already hold reaches each new widget in
// the build itself, and the z-level, focus, repaint and fade requests of the listed components
// reach the wrapper that shows that very component, through rebuilds and recompiles.

#include "scripting_gui/ContentViewRig.h"

#include "ui/widgets/BorderPanel.h"
#include "ui/widgets/MultilineLabel.h"
#include "ui/widgets/MvComboBox.h"
#include "ui/widgets/MvSlider.h"
#include "ui/widgets/MvToggleButton.h"

#include <thread>

using namespace mivo;
using namespace mivo::test;

namespace
{
// One row of the table: a component with a single property set, and a check on the widget built
// for it. A row proves something only if its value differs from what the widget has by default.
struct BuiltState
{
    const char* add;      // the Content function that makes the component
    const char* property; // set in onInit, before any widget exists
    const char* value;    // as script source
    std::function<bool(juce::Component&)> holds;
};

// Wraps a check for one widget type so that rows of different types fit into one table. A widget
// of another type fails the row and does not crash it. The check is captured by copy, since the
// table keeps it long after this call returns.
template <class Widget>
std::function<bool(juce::Component&)> as(std::function<bool(Widget&)> f)
{
    return [f](juce::Component& c) {
        auto* w = dynamic_cast<Widget*>(&c);
        return w != nullptr && f(*w);
    };
}

// The JUCE call fills in two flags, and only the one for the component itself is of interest. The
// table uses it for the disabled panel, whose state shows in its clicks.
bool interceptsClicks(juce::Component& c)
{
    bool self = false, children = false;
    c.getInterceptsMouseClicks(self, children);
    return self;
}

// Built once and shared by the script and the test. The position of a row is the link between
// them: row 3 becomes component c3 and is checked on wrapper 3.
const std::vector<BuiltState>& builtStates()
{
    // Colours are given to the script as decimal ARGB numbers: 4279312947 is 0xff112233, and
    // 4279246896 is 0xff102030. A mouse sensitivity of 0.5 gives 125, half of the 250 pixels that
    // a JUCE slider starts with. The doubled backslash in the combo box items leaves \n for the
    // script to turn into a line break, so there are two items, and as ids count from 1 the second
    // has id 2.
    static const std::vector<BuiltState> cases = {
        { "addKnob", "tooltip", "\"Cutoff\"", as<MvSlider>([](MvSlider& s) { return s.getTooltip() == "Cutoff"; }) },
        { "addKnob", "enabled", "false", as<MvSlider>([](MvSlider& s) { return ! s.isEnabled(); }) },
        { "addKnob", "mouseSensitivity", "0.5", as<MvSlider>([](MvSlider& s) { return s.getMouseDragSensitivity() == 125; }) },
        { "addKnob", "scrollWheel", "false", as<MvSlider>([](MvSlider& s) { return ! s.isScrollWheelEnabled(); }) },
        { "addKnob", "dragDirection", "\"Vertical\"", as<MvSlider>([](MvSlider& s) { return s.getSliderStyle() == juce::Slider::RotaryVerticalDrag; }) },
        { "addKnob", "style", "\"Horizontal\"", as<MvSlider>([](MvSlider& s) { return s.getSliderStyle() == juce::Slider::LinearBar; }) },
        { "addKnob", "enableMidiLearn", "false", as<MvSlider>([](MvSlider& s) { return ! s.isContextMenuEnabled(); }) },
        { "addKnob", "useUndoManager", "false", as<MvSlider>([](MvSlider& s) { return ! s.isUndoable(); }) },
        { "addKnob", "suffix", "\" px\"", as<MvSlider>([](MvSlider& s) { return s.getTextValueSuffix() == " px"; }) },
        { "addKnob", "max", "10", as<MvSlider>([](MvSlider& s) { return s.getMaximum() == 10.0; }) },
        { "addKnob", "itemColour", "4279312947", as<MvSlider>([](MvSlider& s) { return s.findColour(juce::Slider::thumbColourId) == juce::Colour(0xff112233); }) },
        { "addButton", "text", "\"Bypass\"", as<MvToggleButton>([](MvToggleButton& b) { return b.getButtonText() == "Bypass"; }) },
        { "addButton", "radioGroup", "9", as<MvToggleButton>([](MvToggleButton& b) { return b.getRadioGroupId() == 9; }) },
        { "addButton", "isMomentary", "true", as<MvToggleButton>([](MvToggleButton& b) { return b.getMomentary(); }) },
        { "addButton", "setValueOnClick", "true", as<MvToggleButton>([](MvToggleButton& b) { return b.getTriggeredOnMouseDown(); }) },
        { "addButton", "textColour", "4278255360", as<MvToggleButton>([](MvToggleButton& b) {
              return b.findColour(ComponentColourIds::componentTextColourId) == juce::Colour(0xff00ff00); }) },
        { "addButton", "enabled", "false", as<MvToggleButton>([](MvToggleButton& b) { return ! b.isEnabled(); }) },
        { "addComboBox", "items", "\"One\\nTwo\"", as<MvComboBox>([](MvComboBox& c) { return c.getNumItems() == 2 && c.getItemId(1) == 2; }) },
        { "addComboBox", "text", "\"Pick one\"", as<MvComboBox>([](MvComboBox& c) { return c.getTextWhenNothingSelected() == "Pick one"; }) },
        { "addComboBox", "popupAlignment", "\"topRight\"", as<MvComboBox>([](MvComboBox& c) { return c.getProperties()["popupAlignment"].toString() == "topRight"; }) },
        { "addComboBox", "fontSize", "18", as<MvComboBox>([](MvComboBox& c) { return c.font.getHeight() == 18.0f; }) },
        { "addComboBox", "tooltip", "\"Mode\"", as<MvComboBox>([](MvComboBox& c) { return c.getTooltip() == "Mode"; }) },
        { "addLabel", "tooltip", "\"Tip\"", as<MultilineLabel>([](MultilineLabel& l) { return l.getTooltip() == "Tip"; }) },
        { "addLabel", "fontStyle", "\"Password\"", as<MultilineLabel>([](MultilineLabel& l) { return l.isUsingPasswordCharacter(); }) },
        { "addLabel", "editable", "false", as<MultilineLabel>([](MultilineLabel& l) { return ! l.isEditableOnSingleClick(); }) },
        { "addLabel", "bgColour", "4279246896", as<MultilineLabel>([](MultilineLabel& l) { return l.findColour(juce::Label::backgroundColourId) == juce::Colour(0xff102030); }) },
        { "addPanel", "tooltip", "\"Area\"", as<BorderPanel>([](BorderPanel& p) { return p.getTooltip() == "Area"; }) },
        { "addPanel", "visible", "false", as<BorderPanel>([](BorderPanel& p) { return ! p.isVisible(); }) },
        { "addPanel", "enabled", "false", as<BorderPanel>([](BorderPanel& p) { return ! interceptsClicks(p); }) },
        { "addPanel", "allowCallbacks", "\"All Callbacks\"", as<BorderPanel>([](BorderPanel& p) {
              // The level is an index into the list of names, so it is looked up by name and holds
              // even if the list is reordered.
              return p.getCallbackLevel() == MouseCallbackComponent::getCallbackLevelNames(false).indexOf("All Callbacks"); }) },
    };

    return cases;
}

// Writes two lines for each row. The first row gives const var c0 = Content.addKnob("c0", 0, 0);
// followed by c0.set("tooltip", "Cutoff"); and the counter keeps the names unique. The value is
// inserted unquoted, so a text in the table has to bring its own quotes.
juce::String builtStateScript()
{
    juce::String s;
    int i = 0;

    for (const auto& c : builtStates())
    {
        const juce::String name = "c" + juce::String(i++);
        s << "const var " << name << " = Content." << c.add << "(\"" << name << "\", 0, 0);\n";
        s << name << ".set(\"" << c.property << "\", " << c.value << ");\n";
    }

    return s;
}

// The order of the lines matters. A, B and C take the places 0, 1 and 2 here and 2, 1 and 0 in the
// reordered script, so a request matched by place would reach C where A was meant.
const juce::String requestScript = R"(
const var A = Content.addKnob("A", 10, 10);
const var B = Content.addButton("B", 200, 10);
const var C = Content.addPanel("C", 10, 200);
)";

// The same components made in another order.
const juce::String reorderedScript = R"(
const var C = Content.addPanel("C", 10, 200);
const var B = Content.addButton("B", 200, 10);
const var A = Content.addKnob("A", 10, 10);
)";

// Waits until the dispatcher has no queued request left and gives false if that does not happen in
// time. Messages that were already posted may still be pending afterwards.
bool settles(const ContentViewRig& rig)
{
    return rig.waitFor([&] { return rig.content().getUpdateDispatcher().getNumQueuedRequests() == 0; });
}
} // namespace

TEST(WidgetBuild, WhatTheComponentsHoldReachesEachNewWidgetInTheBuildItself)
{
    ContentViewRig rig(builtStateScript());
    ASSERT_TRUE(settles(rig));
    // Lets remaining messages run out before the second build. One that arrived later could fill
    // in a value that the build itself had missed.
    pumpMessages(20);

    // A second build of the same components, checked before any message or dispatcher tick.
    rig.view->rebuildWrappers(&rig.content());

    const auto& cases = builtStates();
    // The loop pairs rows and wrappers by index, so a differing count has to end the test before
    // it starts.
    ASSERT_EQ(rig.view->getNumWrappers(), (int) cases.size());

    for (int i = 0; i < (int) cases.size(); ++i)
    {
        SCOPED_TRACE(juce::String(cases[(size_t) i].add) + " " + cases[(size_t) i].property + " = " + cases[(size_t) i].value);
        auto* widget = rig.view->getWrapper(i)->getComponent();
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(cases[(size_t) i].holds(*widget));
    }
}

TEST(WidgetBuild, RequestsReachTheWidgetOfTheirComponentThroughRebuildsAndRecompiles)
{
    ContentViewRig rig(requestScript);

    // The same content built again: the new widgets hear the requests.
    rig.view->rebuildWrappers(&rig.content());
    // The request takes effect only when messages run, hence the wait. A and B are checked as
    // well, because a request that reached every widget would pass the first check too.
    rig.component("C")->fadeComponent(false, 0);
    ASSERT_TRUE(rig.waitFor([&] { return ! rig.widget("C")->isVisible(); }));
    EXPECT_TRUE(rig.widget("A")->isVisible());
    EXPECT_TRUE(rig.widget("B")->isVisible());

    // After a recompile each component's requests reach its own widget only.
    const int rebuilds = rig.view->getNumRebuilds();
    // The rebuild after a compile comes later, so the count is read beforehand and the test waits
    // for it to grow. Widgets are looked up by name each time, since a rebuild replaces them and
    // an older pointer would dangle.
    rig.compile(reorderedScript);
    ASSERT_TRUE(rig.waitFor([&] { return rig.view->getNumRebuilds() > rebuilds; }));

    rig.component("A")->setZLevel("AlwaysOnTop");
    ASSERT_TRUE(rig.waitFor([&] { return rig.widget("A")->isAlwaysOnTop(); }));
    EXPECT_FALSE(rig.widget("B")->isAlwaysOnTop());

    rig.component("B")->fadeComponent(false, 0);
    ASSERT_TRUE(rig.waitFor([&] { return ! rig.widget("B")->isVisible(); }));
    EXPECT_TRUE(rig.widget("A")->isVisible());

    // Without wrappers the requests reach nothing; the next build hears them again.
    rig.view->clearWrappers();
    // Both requests are made while no widget exists, and the messages are pumped so that they are
    // handled before the next build.
    rig.component("A")->setZLevel("Default");
    rig.component("B")->fadeComponent(true, 0);
    pumpMessages(50);
    rig.view->rebuildWrappers(&rig.content());
    // A is hidden first and shown afterwards, because a widget that is merely visible would not
    // show that a request had arrived.
    rig.component("A")->fadeComponent(false, 0);
    EXPECT_TRUE(rig.waitFor([&] { return ! rig.widget("A")->isVisible(); }));
    rig.component("A")->fadeComponent(true, 0);
    EXPECT_TRUE(rig.waitFor([&] { return rig.widget("A")->isVisible(); }));
}

TEST(WidgetBuild, TwoViewsOfOneContentBothFollowItsRequests)
{
    ContentViewRig rig(requestScript);
    // Held by a pointer so that the second view can be destroyed in the middle of the test while
    // the first one lives on. Both are built for the same processor.
    auto second = std::make_unique<ScriptContentComponent>(rig.scripts.processor);
    second->setSize(ContentViewRig::windowWidth, ContentViewRig::windowHeight);
    auto* b = rig.component("B");
    // The lookup goes by the script component, which both views share, while each view has a
    // widget of its own for it.
    auto* secondWidget = second->getWidgetForScriptComponent(b);
    ASSERT_NE(secondWidget, nullptr);

    b->fadeComponent(false, 0);
    // One request has to hide both widgets, so a listener that replaced the one before it would
    // time out here.
    ASSERT_TRUE(rig.waitFor([&] { return ! rig.widget("B")->isVisible() && ! secondWidget->isVisible(); }));

    // The second view gone, the first still follows.
    second.reset();
    b->fadeComponent(true, 0);
    EXPECT_TRUE(rig.waitFor([&] { return rig.widget("B")->isVisible(); }));
}

TEST(WidgetBuild, AZLevelRequestFromAnotherThreadReachesTheWidgetOnTheMessageThread)
{
    ContentViewRig rig(requestScript);
    auto* b = rig.component("B");
    // The pointer may be kept for the whole test, since nothing in it recompiles or rebuilds the
    // view.
    auto* widget = rig.widget("B");

    // The join makes sure that the request has been made before the next check. The test has not
    // pumped messages since then, so a widget that is already on top would have been changed from
    // the other thread.
    std::thread scriptThread([b] { b->setZLevel("AlwaysOnTop"); });
    scriptThread.join();
    EXPECT_FALSE(widget->isAlwaysOnTop()) << "nothing before the message loop runs";
    ASSERT_TRUE(rig.waitFor([&] { return widget->isAlwaysOnTop(); }));
    EXPECT_FALSE(rig.widget("A")->isAlwaysOnTop());
}
