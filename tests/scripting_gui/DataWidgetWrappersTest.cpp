/*
 * Checks how the table and the slider pack of an interface script behave once wrapped as widgets.
 * Each test compiles a script through ContentViewRig, casts the wrapper found by component name to
 * its concrete type, and works on the editor inside it. Script properties reach the widgets
 * through a dispatcher, so the tests wait for a width or a range before they measure or compare.
 * The drag test sends its mouse events to the tile's window, in window coordinates, while the
 * others call the wrappers and editors directly.
 */
#include "../toolkit_gui/PeerEvents.h"
#include "scripting_gui/ContentViewRig.h"

#include "scripting/components/ComplexDataComponents.h"
#include "scripting/view/ScriptedLookAndFeelLaf.h"
#include "scripting/view/SliderPackWrapper.h"
#include "scripting/view/TableWrapper.h"
#include "scripting/view/ValuePopup.h"

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptCreatedComponentWrappers::SliderPackWrapper;
using mivo::ScriptCreatedComponentWrappers::TableWrapper;

namespace
{
// P gets a maximum of 0 below its minimum of 1 on purpose, for the range test. The popup function
// turns x into a percentage, so x = 0.25 gives "at 25", which tells the script's text from the
// editor's own.
const char* dataScript = "const var T = Content.addTable(\"T\", 0, 0);\n"
                         "T.set(\"width\", 200);\nT.set(\"height\", 100);\n"
                         "T.setTablePopupFunction(function(x, y) { return \"at \" + Math.round(x * 100); });\n"
                         "const var P = Content.addSliderPack(\"P\", 0, 200);\n"
                         "P.set(\"width\", 200);\nP.set(\"min\", 1);\nP.set(\"max\", 0);\n";
} // namespace

TEST(DataWidgetWrappers, DraggingATablePointShowsTheScriptsTextAboveItUntilShortlyAfterRelease)
{
    ContentViewRig rig(dataScript);
    auto* w = dynamic_cast<TableWrapper*>(rig.wrapper("T"));
    ASSERT_NE(w, nullptr);
    auto* editor = w->getEditor();
    ASSERT_NE(editor, nullptr);
    // The point (100, 50) is the middle only once the script's 200 by 100 has reached the editor,
    // and the click must not come before that.
    ASSERT_TRUE(rig.waitFor([&] { return editor->getWidth() == 200; }));

    PeerEvents events(*rig.tile);
    const auto middle = events.window.getLocalPoint(editor, juce::Point<int>(100, 50)).toFloat();

    // A press on the free curve adds a point; a press on that point starts its drag.
    events.click(middle);
    const int numPoints = editor->getNumDragPoints();
    // A fresh curve has its two end points, so one click makes three, and the loop below can find
    // the new point as the one that is neither start nor end.
    ASSERT_EQ(numPoints, 3);
    // Without this pause the next press could count as the second half of a double click instead
    // of the start of a drag.
    events.waitOutDoubleClick();

    TableEditor::DragPoint* point = nullptr;
    for (int i = 0; i < editor->getNumDragPoints(); ++i)
        if (! editor->getDragPoint(i)->isStartOrEnd())
            point = editor->getDragPoint(i);

    ASSERT_NE(point, nullptr);
    const auto pressAt = events.window.getLocalPoint(editor, point->getBounds().getCentre()).toFloat();
    events.press(pressAt);
    ASSERT_NE(w->getValuePopup(), nullptr);
    const auto firstText = w->getTextForValuePopup();
    EXPECT_TRUE(firstText.startsWith("at ")) << firstText;
    // The popup sits 20 pixels above the point, relative to the origin of the rectangle passed in.
    // With { 5, 7, 0, 0 } further down that becomes 5 across and 7 - 20 = -13 down.
    EXPECT_EQ(w->getValuePopupPosition({}), point->getPosition().translated(0, -20));

    // 20 pixels of a 200 pixel wide table move x by about 0.1, enough to change the rounded
    // percentage in the text.
    events.drag(pressAt + juce::Point<float>(20.0f, -10.0f));
    EXPECT_TRUE(w->getTextForValuePopup().startsWith("at "));
    EXPECT_NE(w->getTextForValuePopup(), firstText);
    EXPECT_EQ(w->getValuePopupPosition({ 5, 7, 0, 0 }), point->getPosition().translated(5, -13));

    events.release(pressAt + juce::Point<float>(20.0f, -10.0f));
    EXPECT_NE(w->getValuePopup(), nullptr);
    EXPECT_TRUE(rig.waitFor([&] { return w->getValuePopup() == nullptr; }, 1000));

    // Bending a curve shows the curve value as a percentage.
    w->curveChanged({ 30, 40 }, 0.5f);
    EXPECT_EQ(w->getTextForValuePopup(), "50%");
    EXPECT_EQ(w->getValuePopupPosition({}), juce::Point<int>(30, 40));
}

TEST(DataWidgetWrappers, ATablePointShowsTheEditorsTextWhileAScriptHoldsTheLockAndTheScriptsAfter)
{
    ContentViewRig rig(dataScript);
    auto* w = dynamic_cast<TableWrapper*>(rig.wrapper("T"));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->getEditor(), nullptr);
    // Read from the editor directly, so it is the text that involves no script function.
    const auto ownText = w->getEditor()->getPointValueText(0.25f, 0.5f);

    {
        // The message thread never waits for a script: it may be waiting for the message thread.
        ScriptHoldingTheLock script(rig.scripts.mc, {});
        // The helper's constructor has waited for the other thread to take the lock, so this call
        // meets a lock that is held. The end of the block releases it and joins the thread before
        // the script's text is expected.
        EXPECT_EQ(w->getPopupText(0.25f, 0.5f), ownText);
    }

    EXPECT_EQ(w->getPopupText(0.25f, 0.5f), "at 25");
}

TEST(DataWidgetWrappers, ASliderPackWithItsMaximumBelowItsMinimumHasTheRangeOfTheMinimum)
{
    ContentViewRig rig(dataScript);
    auto* w = dynamic_cast<SliderPackWrapper*>(rig.wrapper("P"));
    ASSERT_NE(w, nullptr);
    auto* pack = w->getPack();
    ASSERT_NE(pack, nullptr);
    auto* data = pack->getData();
    ASSERT_NE(data, nullptr);

    // With min 1 and max 0 the maximum is raised to the minimum, which leaves the empty range 1 to
    // 1 in the data.
    EXPECT_EQ(data->getRange(), juce::Range<double>(1.0, 1.0));
    ASSERT_GT(pack->getNumSliders(), 0);
    EXPECT_EQ(pack->getSlider(0)->getMinimum(), 1.0);
    // The slider itself keeps a range JUCE accepts, with its value at the minimum.
    EXPECT_LT(pack->getSlider(0)->getMinimum(), pack->getSlider(0)->getMaximum());
    EXPECT_EQ(pack->getSlider(0)->getValue(), 1.0);

    rig.component("P")->set("max", 2.0);
    // A maximum above the minimum is taken as it stands, so the earlier correction does not stick.
    ASSERT_TRUE(rig.waitFor([&] { return data->getRange() == juce::Range<double>(1.0, 2.0); }));
}

TEST(DataWidgetWrappers, DataEditorsDrawWithTheLocalLookElseTheGlobalScriptedOne)
{
    using Laf = ScriptingObjects::ScriptedLookAndFeel::Laf;
    // The table has a local look of its own; the pack has none and takes the global one.
    ContentViewRig rig(juce::String("const var glaf = Engine.createGlobalScriptLookAndFeel();\n"
                                    "glaf.registerFunction(\"drawTableBackground\", function(g, obj) { g.fillAll(0xFFFF0000); });\n"
                                    "glaf.registerFunction(\"drawSliderPackBackground\", function(g, obj) { g.fillAll(0xFF0000FF); });\n")
                       + dataScript
                       + "const var own = Content.createLocalLookAndFeel();\n"
                         "own.registerFunction(\"drawTableBackground\", function(g, obj) { g.fillAll(0xFF00FF00); });\n"
                         "T.setLocalLookAndFeel(own);\n");

    auto* table = dynamic_cast<TableWrapper*>(rig.wrapper("T"));
    auto* pack = dynamic_cast<SliderPackWrapper*>(rig.wrapper("P"));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(pack, nullptr);
    auto* editor = table->getEditor();
    auto* sliders = pack->getPack();
    ASSERT_TRUE(rig.waitFor([&] { return editor->getWidth() == 200 && sliders->getWidth() == 200; }));

    ASSERT_NE(sliders->getSpecialLookAndFeel(), nullptr);
    EXPECT_NE(dynamic_cast<Laf*>(sliders->getSpecialLookAndFeel()), nullptr);
    // For the table, the special look is the very object set on the editor, whereas the pack has
    // to be handed the global one.
    EXPECT_EQ(editor->getSpecialLookAndFeel(), &editor->getLookAndFeel()) << "the local look is the editor's";

    // Takes a one-pixel snapshot near the corner, where the background fill shows. Blue means the
    // global pack function drew, green the table's local one; red would mean that the global table
    // function had won over the local look.
    auto pixel = [](juce::Component& c) { return c.createComponentSnapshot({ 2, 2, 1, 1 }, false, 1.0f).getPixelAt(0, 0); };
    EXPECT_EQ(pixel(*sliders).getARGB(), 0xFF0000FFu);
    EXPECT_EQ(pixel(*editor).getARGB(), 0xFF00FF00u);
}
