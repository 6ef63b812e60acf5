// The context menus, touch-and-hold and macro learning of the script's knob, button and combo
// box, reached through their wrappers in a content view of a compiled interface script.

#include "ui/widgets/BoundWidgetTestRig.h"

#include "controller/automation/MPEData.h"
#include "controller/automation/MidiControllerAutomationHandler.h"
#include "modules/modulators/MPEModulator.h"
#include "scripting_gui/ContentViewRig.h"
#include "toolkit_gui/PeerEvents.h"

#include <gtest/gtest.h>

using namespace mivo;
using Ids = MacroControlledObject::ContextMenuIds;

namespace
{
// The combo box turns enableMidiLearn on for itself, while the knob and the button rely on their
// defaults; the first test expects a menu from all three.
const char* const interfaceScript = "Content.makeFrontInterface(600, 400);\n"
                                    "const k = Content.addKnob(\"Knob1\", 10, 10);\n"
                                    "const b = Content.addButton(\"Btn1\", 150, 10);\n"
                                    "const c = Content.addComboBox(\"Box1\", 300, 10);\n"
                                    "c.set(\"items\", \"A\\nB\\nC\");\n"
                                    "c.set(\"enableMidiLearn\", true);\n";

struct ScriptWidgets
{
    ScriptWidgets()
    {
        // A modal box left open by an earlier test would swallow the first click.
        EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        // The view shows its widgets once the content's first updates are through.
        EXPECT_TRUE(view.waitFor([this] {
            // A missing or still hidden widget keeps the wait going, so later clicks find all
            // three on screen.
            for (auto* name : { "Knob1", "Btn1", "Box1" })
                if (auto* w = view.widget(name); w == nullptr || !w->isShowing())
                    return false;
            return true;
        }));
        test::pumpMessages(50);
    }

    juce::Component& widget(const char* name)
    {
        auto* w = view.widget(name);
        EXPECT_NE(w, nullptr) << name;
        return *w;
    }

    // The handler and the macro chain are asked about a control by its processor and this index,
    // not by its name.
    int index(const char* name) const { return view.content().getComponentIndex(juce::Identifier(name)); }

    /** Where the widget takes clicks: its left square (a knob's value box lies to its right). */
    juce::Point<float> pointOn(const char* name)
    {
        // Half the height serves for both x and y: a widget 40 px high is hit at (20, 20), given
        // in the tile's coordinates because the input acts on the tile.
        auto& w = widget(name);
        const auto half = (float) w.getHeight() / 2.0f;
        return view.tile->getLocalPoint(&w, juce::Point<float>(half, half));
    }

    /** Right-clicks the widget and answers its menu; false when no menu came. */
    bool choose(const char* name, int id)
    {
        // The choice must stand before the press, since the presenter answers with it when the
        // menu comes. It goes back to 0 at the end, so a later menu is dismissed rather than given
        // a stale id.
        menus.choice = id;
        // The counter runs on over the rig's life, so a new menu shows as a rise above this value
        // and not as a fixed number.
        const int before = menus.numShown;
        // Two calls in quick succession would otherwise reach the widget as a double-click.
        input.waitOutDoubleClick();
        input.rightPress(pointOn(name));
        // Where no menu is expected, this runs its full 3000 ms before answering false.
        const bool shown = test::pumpUntil([&] { return menus.numShown > before; }, 3000);
        test::pumpMessages(10);
        menus.choice = 0;
        return shown;
    }

    MainController& mc() { return view.scripts.mc; }
    Processor* processor() { return view.scripts.processor; }

    // The declaration order matters: input is built on the tile of view, so view must be
    // constructed first and destroyed last.
    test::ContentViewRig view { interfaceScript };
    test::PeerEvents input { *view.tile };
    test::ChoosingMenuPresenter menus { 0 };
};
} // namespace

TEST(ScriptWidgetMenus, EachValueWidgetOffersItsMenuAndAssignsControllersToItsOwnControl)
{
    ScriptWidgets s;
    auto& handler = s.mc().getMidiControllerAutomationHandler();

    struct Case
    {
        const char* name;
        int controller;
    };

    // The controller number is added to the base id, so the knob's entry is assignControllerId +
    // 64. Three different numbers make a mix-up between the controls show in the lookup below.
    for (auto c : { Case { "Knob1", 64 }, Case { "Btn1", 65 }, Case { "Box1", 66 } })
    {
        ASSERT_TRUE(s.choose(c.name, Ids::assignControllerId + c.controller)) << c.name;
        EXPECT_EQ(s.menus.target, &s.widget(c.name));
        EXPECT_EQ(test::menuIds(s.menus.shownMenu)[0], Ids::learnControllerId);
        EXPECT_EQ(handler.getControllerNumberFor(s.processor(), s.index(c.name)), c.controller) << c.name;
    }
}

TEST(ScriptWidgetMenus, TheEnableMidiLearnPropertySwitchesTheMenuOff)
{
    ScriptWidgets s;
    auto* knob = s.view.component("Knob1");
    knob->setScriptObjectPropertyWithChangeMessage(juce::Identifier("enableMidiLearn"), false, true);

    auto* slider = dynamic_cast<MvSlider*>(&s.widget("Knob1"));
    ASSERT_NE(slider, nullptr);
    // The property reaches the wrapped slider with a delay, so the test waits for the slider's own
    // state before it clicks.
    ASSERT_TRUE(s.view.waitFor([&] { return !slider->isContextMenuEnabled(); }));
    EXPECT_FALSE(s.choose("Knob1", 0));

    knob->setScriptObjectPropertyWithChangeMessage(juce::Identifier("enableMidiLearn"), true, true);
    ASSERT_TRUE(s.view.waitFor([&] { return slider->isContextMenuEnabled(); }));
    EXPECT_TRUE(s.choose("Knob1", 0));
}

TEST(ScriptWidgetMenus, TheKnobsMpeGestureAndMacrosComeFromTheController)
{
    ScriptWidgets s;
    auto& mpe = s.mc().getMidiControllerAutomationHandler().getMPEData();
    // The gesture has to sit in the gain chain, and MPE has to be on, before the knob's menu is
    // opened to choose it.
    auto* gesture = new MPEModulator(&s.mc(), "Knob1MPE", 8, Modulation::GainMode);
    s.view.scripts.synth->getGainChain()->getHandler()->add(gesture, nullptr);
    mpe.setEnabled(true);

    ASSERT_TRUE(s.choose("Knob1", Ids::addMpeGestureId));
    EXPECT_TRUE(mpe.isAssigned(static_cast<Processor*>(gesture)));

    auto* macros = s.mc().getMacroChain();
    macros->getMacroControlData(4)->setMacroName("Tone");
    s.mc().getMacroManager().macrosNamed = true;

    ASSERT_TRUE(s.choose("Btn1", Ids::connectMacroId + 4));
    // Macro indexes count from zero but the badge counts from one, so index 4 is shown as 5.
    EXPECT_EQ(macros->getMacroIndexFor(s.processor(), s.index("Btn1")), 4);

    auto* button = dynamic_cast<MvToggleButton*>(&s.widget("Btn1"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->getMacroBadge().isVisible());
    EXPECT_EQ(button->getMacroBadge().getNumber(), 5);
    mpe.setEnabled(false);
}

TEST(ScriptWidgetMenus, AHeldFingerOpensTheMenuAndMacroLearnTakesTheTouchedControl)
{
    ScriptWidgets s;

    {
        // The device type holds for this block alone; the macro learning below runs with the
        // former one again.
        const test::ScopedDeviceType device(DeviceType::iPad);
        const auto centre = s.pointOn("Btn1");
        s.input.press(centre);
        // The menu has to open while the press is still held, so the release comes after the wait.
        EXPECT_TRUE(test::pumpUntil([&] { return s.menus.numShown == 1; }, 2000));
        s.input.release(centre);
    }

    auto* macros = s.mc().getMacroChain();
    // With a learn index set, a plain click on a control is enough to connect it, here to macro 6.
    s.mc().getMacroManager().macroLearnIndex = 6;
    s.input.waitOutDoubleClick();
    s.input.click(s.pointOn("Box1"));
    // A click on a combo box can open its list, which would stay modal and trip the check in the
    // next rig's constructor.
    juce::PopupMenu::dismissAllActiveMenus();
    test::pumpMessages(20);
    s.mc().getMacroManager().macroLearnIndex = -1;

    EXPECT_EQ(macros->getMacroIndexFor(s.processor(), s.index("Box1")), 6);
    // The knob was never touched, and -1 means that no macro is connected.
    EXPECT_EQ(macros->getMacroIndexFor(s.processor(), s.index("Knob1")), -1);
}
