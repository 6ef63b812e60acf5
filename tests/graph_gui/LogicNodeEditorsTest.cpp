/*
 * Checks the editors of five control nodes through what a user can see or do: mouse drags,
 * parameter values, drawn pixels and the paths behind them. A typical test builds a small network
 * in a GraphRig, opens it, fetches an editor by node id and compares snapshots before and after a
 * change. Parameters reach the node's object without a tick, but an editor takes up its new state
 * in timerCallback(), so openEditor() stops the timer and the tests tick by hand. Other tests need
 * no network: they call the static path functions, or create an editor straight from an object to
 * see what happens when it is foreign or deleted.
 */
#include "GraphTestRig.h"
#include "dsp_network/editor/NodeEditorFactory.h"
#include "dsp_network/editor/controls/BipolarEditor.h"
#include "dsp_network/editor/controls/CloneCableEditor.h"
#include "dsp_network/editor/controls/IntensityEditor.h"
#include "dsp_network/editor/controls/LogicGraphPainter.h"
#include "dsp_network/editor/controls/LogicOpEditor.h"
#include "dsp_network/editor/controls/MinMaxEditor.h"
#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/network/NodeParameter.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
/** A pixel of the white curves: the background and the faint grid stay far below. */
bool isBright (const juce::Image& img, float x, float y)
{
    // Coordinates are rounded to the nearest pixel. A point outside the image reads as transparent
    // black and so counts as dark, which means a wrong coordinate can satisfy an EXPECT_FALSE by
    // accident.
    return img.getPixelAt (juce::roundToInt (x), juce::roundToInt (y)).getBrightness() > 0.6f;
}

// Counts with the same 0.6 threshold as isBright(). The right and bottom edges are exclusive, so a
// 9 by 9 area covers exactly 81 pixels, and an empty area gives 0.
int countBright (const juce::Image& img, juce::Rectangle<int> area)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (img.getPixelAt (x, y).getBrightness() > 0.6f)
                ++n;

    return n;
}

// Reads the value from the network's parameter and not from the editor, so it tells what a drag
// did even before the editor has ticked. Both the node and the parameter name must exist, because
// the results are used without a null check.
double parameterValue (GraphRig& rig, const juce::String& id, const juce::String& name)
{
    return rig.network->getNodeWithId (id)->getParameterFromName (name)->getValue();
}

/** Drags a knob of the node's box vertically by dy pixels with the mouse (up is negative). */
void dragKnob (GraphRig& rig, const juce::String& id, int index, float dy)
{
    // The knob shows values set from elsewhere a little later; the drag starts from what it shows.
    rig.settle();
    auto* knob = knobOf (rig, id, index);
    // A fatal assertion leaves only this helper, not the test that called it. The callers
    // therefore assert on the parameter's value afterwards, which also reveals a drag that did not
    // take place.
    ASSERT_NE (knob, nullptr);
    mivo::test::PeerEvents ev (rig.window);
    // An earlier click on the same window could otherwise join with this press into a double
    // click, which a knob may treat differently from the start of a drag.
    ev.waitOutDoubleClick();
    const auto start = ev.centreOf (*knob);

    ev.press (start);

    // Each position is measured from the fixed start, so nothing accumulates: with dy = 150 the
    // mouse passes 15, 30 and so on up to 150, where the button is then released.
    for (int i = 1; i <= 10; ++i)
        ev.drag (start + juce::Point<float> (0.0f, dy * (float) i / 10.0f));

    ev.release (start + juce::Point<float> (0.0f, dy));
    rig.settle();
}

// Opens the window, lets it settle and hands back the node's editor with its timer stopped. From
// then on its curves and lamps change only when the test calls timerCallback(), which is what
// makes the "not before the tick" checks repeatable. The result is null if the node has no editor
// of this type, so callers assert on it first.
template <typename EditorType>
EditorType* openEditor (GraphRig& rig, const juce::String& id)
{
    rig.open (1000, 900);
    rig.settle();
    auto* editor = editorOf<EditorType> (rig, id);

    // The test drives the ticks itself.
    if (editor != nullptr)
        editor->stop();

    return editor;
}
} // namespace

TEST (LogicNodeEditors, EachLogicNodeShowsItsEditorAtItsSize)
{
    ASSERT_TRUE (mivo::test::hasDisplay());

    struct Case
    {
        const char* path;
        const char* editorName;
        int width, height;
    };

    for (auto c : { Case { "control.intensity", "scriptnode::control::intensity_editor", 256, 256 },
                    Case { "control.bipolar", "scriptnode::control::bipolar_editor", 256, 256 },
                    Case { "control.minmax", "scriptnode::control::minmax_editor", 256, 128 },
                    Case { "control.logic_op", "scriptnode::control::logic_op_editor", 256, 60 },
                    Case { "control.clone_cable", "scriptnode::duplilogic::dynamic::editor", 150, 236 } })
    {
        // A fresh rig for each case keeps the node id "n" unique and the boxes independent of one
        // another.
        GraphRig rig (node ("container.chain", "net", { node (c.path, "n") }));
        rig.open (1000, 900);
        rig.settle();

        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.box ("n"));
        ASSERT_NE (box, nullptr) << c.path;
        auto* editor = box->getExtraComponent();
        ASSERT_NE (editor, nullptr) << c.path;
        EXPECT_EQ (editor->getWidth(), c.width) << c.path;
        EXPECT_EQ (editor->getHeight(), c.height) << c.path;
        EXPECT_TRUE (editor->isShowing()) << c.path;

        auto* wrapper = dynamic_cast<WrapperNode*> (rig.network->getNodeWithId ("n"));
        ASSERT_NE (wrapper, nullptr);
        EXPECT_STREQ (wrapper->getExtraEditor().name, c.editorName);

        // Every one of them carries the node's drag handle, which finds its node.
        bool hasHandle = false;

        // The cast picks the handle out of the editor's direct children. One nested deeper would
        // not be found, and with several handles the last one would decide the result.
        for (auto* child : editor->getChildren())
            if (auto* h = dynamic_cast<ModulationSourceBaseComponent*> (child))
                hasHandle = h->getSourceNodeFromParent() == rig.network->getNodeWithId ("n");

        EXPECT_TRUE (hasHandle) << c.path;
    }
}

TEST (LogicNodeEditors, TheEditorsOfOneVoiceAndManyVoicesReadTheNodesState)
{
    ASSERT_TRUE (mivo::test::hasDisplay());

    // The flag goes to the rig as its last argument and is printed with each failure, so the
    // output tells which of the two runs went wrong. A non-null getObject() is the point of the
    // test: it is null for an object the editor cannot read.
    for (bool poly : { false, true })
    {
        GraphRig rig (node ("container.chain", "net",
                            { node ("control.intensity", "i"), node ("control.bipolar", "b"), node ("control.minmax", "m"),
                              node ("control.logic_op", "l"), node ("control.clone_cable", "c") }),
                      poly);
        rig.open (1400, 1000);
        rig.settle();

        auto* intensity = editorOf<control::intensity_editor> (rig, "i");
        auto* bipolar = editorOf<control::bipolar_editor> (rig, "b");
        auto* minmax = editorOf<control::minmax_editor> (rig, "m");
        auto* logic = editorOf<control::logic_op_editor> (rig, "l");
        auto* clone = editorOf<duplilogic::dynamic::editor> (rig, "c");
        ASSERT_NE (intensity, nullptr) << poly;
        ASSERT_NE (bipolar, nullptr) << poly;
        ASSERT_NE (minmax, nullptr) << poly;
        ASSERT_NE (logic, nullptr) << poly;
        ASSERT_NE (clone, nullptr) << poly;
        EXPECT_NE (intensity->getObject(), nullptr) << poly;
        EXPECT_NE (bipolar->getObject(), nullptr) << poly;
        EXPECT_NE (minmax->getObject(), nullptr) << poly;
        EXPECT_NE (logic->getObject(), nullptr) << poly;
        EXPECT_NE (clone->getObject(), nullptr) << poly;
    }
}

TEST (LogicNodeEditors, TheIntensityCurveRunsFromTheFloorToTheTopRightCorner)
{
    using Editor = control::intensity_editor;

    // Intensity 1: the diagonal; 0: up the left edge and along the top.
    const auto full = Editor::createPaths (1.0, 1.0).first;
    const auto none = Editor::createPaths (0.0, 1.0).first;
    EXPECT_EQ (full.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));
    // Paths from createPaths() live in a unit square with y pointing down, so the diagonal runs
    // from (0, 1) to (1, 0) and half its length is the centre. The small tolerance absorbs float
    // rounding along the path.
    EXPECT_TRUE (full.getPointAlongPath (full.getLength() * 0.5f).getDistanceFrom ({ 0.5f, 0.5f }) < 1e-4f);
    // This path is 2 long: 1 up the left edge, then 1 along the top. Distance 0.5 is thus halfway
    // up the edge and 1.5 is halfway along the top.
    EXPECT_TRUE (none.getPointAlongPath (0.5f).getDistanceFrom ({ 0.0f, 0.5f }) < 1e-4f);
    EXPECT_TRUE (none.getPointAlongPath (1.5f).getDistanceFrom ({ 0.5f, 0.0f }) < 1e-4f);

    // The value curve stops at the input: value 0.5 with intensity 0.5 ends at (0.5, 0.25).
    const auto value = Editor::createPaths (0.5, 0.5).second;
    // The output is 1 - intensity + intensity * value = 1 - 0.5 + 0.25 = 0.75, and because y
    // points down it is drawn at 1 - 0.75 = 0.25.
    EXPECT_TRUE (value.getCurrentPosition().getDistanceFrom ({ 0.5f, 0.25f }) < 1e-6f);
}

TEST (LogicNodeEditors, DraggingTheIntensityKnobBendsTheCurve)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    GraphRig rig (node ("container.chain", "net", { node ("control.intensity", "i") }));
    auto* editor = openEditor<control::intensity_editor> (rig, "i");
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->dragger.getBounds(), juce::Rectangle<int> (0, 228, 256, 28));
    // The handle takes the bottom 28 of 256 pixels. A margin of 10 on all sides of the remaining
    // 256 by 228 leaves 236 by 208.
    EXPECT_EQ (editor->getGraphArea(), juce::Rectangle<float> (10.0f, 10.0f, 236.0f, 208.0f));

    // Index 1 is the parameter read back below as "Intensity". With both parameters at 1 the curve
    // is the plain diagonal, and the solid value curve covers all of it.
    setParameter (rig, "i", 0, 1.0);
    setParameter (rig, "i", 1, 1.0);
    editor->timerCallback();
    // The curve keeps another 10 pixels from the graph area: 236 - 20 = 216 wide and 208 - 20 =
    // 188 high, starting at 20. The pixel positions below are built on these numbers.
    EXPECT_EQ (editor->getTransferPath().getBounds(), juce::Rectangle<float> (20.0f, 20.0f, 216.0f, 188.0f));

    // A quarter along the diagonal the solid value curve is drawn; the panel is dark elsewhere.
    auto img = snapshotOf (*editor);
    // This gives x = 74. The diagonal has risen a quarter there, so it lies three quarters down
    // from the top, at y = 20 + 141 = 161.
    const float qx = 20.0f + 0.25f * 216.0f;
    EXPECT_TRUE (isBright (img, qx, 20.0f + 0.75f * 188.0f));
    EXPECT_EQ (img.getPixelAt (60, 40), juce::Colour (0xff262626));
    // Column 10 is the first one of the graph area and belongs to its darker border, while (60,
    // 40) lies well inside the panel and above the diagonal.
    EXPECT_EQ (img.getPixelAt (10, 100), juce::Colour (0xff060609));

    // Dragging down lowers the value from 1. How far it falls depends on the knob, so the test
    // asks only for a clear change and derives the expected pixels from the value it reads back.
    dragKnob (rig, "i", 1, 150.0f);
    const double intensity = parameterValue (rig, "i", "Intensity");
    ASSERT_LT (intensity, 0.7);
    // The object already holds the new intensity here although the editor has not ticked, which
    // separates a parameter that failed to arrive from a drawing that failed to follow.
    EXPECT_DOUBLE_EQ (editor->getObject()->getUIData().intensityValue, intensity);

    // The curve follows at the next tick: it starts higher up the left edge now.
    EXPECT_TRUE (isBright (snapshotOf (*editor), qx, 20.0f + 0.75f * 188.0f)) << "not before the tick";
    editor->timerCallback();
    img = snapshotOf (*editor);
    EXPECT_FALSE (isBright (img, qx, 20.0f + 0.75f * 188.0f));
    // At a quarter of the width the output is 1 - 0.75 * intensity, so the curve lies 0.75 *
    // intensity below the top. An intensity of 0.5 would put it at y = 20 + 0.375 * 188 = 90.5.
    EXPECT_TRUE (isBright (img, qx, 20.0f + 0.75f * (float) intensity * 188.0f));
    // The value is still 1, and an input of 1 gives an output of 1 at any intensity, so the value
    // curve must still reach the top edge of the curve at 20.
    EXPECT_NEAR (editor->getValuePath().getBounds().getY(), 20.0f, 0.01f);

    // A coloured node draws its curves in its own colour.
    rig.network->getNodeWithId ("i")->getValueTree().setProperty (GraphIds::NodeColour, "ff00ff00", nullptr);
    // Settling is enough here and no tick is called: the colour changes how the paths are painted,
    // not the paths themselves.
    rig.settle();
    const auto green = snapshotOf (*editor).getPixelAt (juce::roundToInt (qx), juce::roundToInt (20.0f + 0.75f * (float) intensity * 188.0f));
    EXPECT_GT (green.getGreen(), 200);
    EXPECT_LT (green.getRed(), 60);
}

TEST (LogicNodeEditors, TheBipolarCurveIsFlatWithoutScaleAndBendsWithGamma)
{
    using Editor = control::bipolar_editor;

    // Scale 0: a flat line at half height, nothing highlighted at the centre value.
    const auto [flat, nothing] = Editor::createPaths (0.5, 0.0, 1.0, 100);
    EXPECT_FLOAT_EQ (flat.getBounds().getHeight(), 0.0f);
    EXPECT_FLOAT_EQ (flat.getBounds().getY(), 0.5f);
    EXPECT_TRUE (nothing.isEmpty());

    // Gamma 2 at three quarters: 0.5 * 0.5^2 above the centre for scale 1.
    const auto [bent, lit] = Editor::createPaths (0.9, 1.0, 2.0, 4);
    // For the start of a path and for straight lines the iterator's x1 and y1 are the point
    // itself, so this collects the sampled points in order.
    juce::Path::Iterator it (bent);
    juce::Array<juce::Point<float>> points;

    while (it.next())
        points.add ({ it.x1, it.y1 });

    ASSERT_EQ (points.size(), 4);
    // Four points lie at x = i / 4, that is 0, 0.25, 0.5 and 0.75. The last one therefore stops
    // short of 1.
    EXPECT_FLOAT_EQ (points[3].x, 0.75f);
    EXPECT_FLOAT_EQ (points[3].y, 1.0f - (0.125f + 0.5f));
    // Gamma works on the distance from the centre and keeps its sign. At x = 0.25 the distance is
    // -0.5, which becomes -0.25 with gamma 2 and -0.125 after halving, so y is 0.625. Without the
    // sign the left half would bend upwards as well.
    EXPECT_FLOAT_EQ (points[1].y, 1.0f - (-0.125f + 0.5f));

    // The highlight runs from the centre to the value: x = 0.75 only (x = 0.5 is the centre itself).
    EXPECT_FLOAT_EQ (lit.getBounds().getX(), 0.75f);
    EXPECT_FLOAT_EQ (lit.getBounds().getWidth(), 0.0f);

    // Below the centre the highlight lies left of it.
    const auto low = Editor::createPaths (0.2, 1.0, 1.0, 10).second;
    // Ten points are 0.1 apart. Between the value 0.2 and the centre 0.5, with both ends left out,
    // only 0.3 and 0.4 remain.
    EXPECT_FLOAT_EQ (low.getBounds().getX(), 0.3f);
    EXPECT_FLOAT_EQ (low.getBounds().getRight(), 0.4f);
}

TEST (LogicNodeEditors, DraggingTheBipolarScaleTiltsTheCurve)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    GraphRig rig (node ("container.chain", "net", { node ("control.bipolar", "b") }));
    auto* editor = openEditor<control::bipolar_editor> (rig, "b");
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->dragger.getBounds(), juce::Rectangle<int> (0, 228, 256, 28));
    // This graph is kept square: the 228 pixels above the handle less 5 at the top and bottom give
    // 218, and (256 - 218) / 2 = 19 centres it. The curve sits 10 pixels further in, from 29 to
    // 227 across and from 15 to 213 down.
    EXPECT_EQ (editor->getGraphArea(), juce::Rectangle<float> (19.0f, 5.0f, 218.0f, 218.0f));

    // Scale 0: flat through the middle of the square; the highlight from the centre to 0.9.
    setParameter (rig, "b", 0, 0.9);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getCurvePath().getBounds().getCentreY(), 114.0f);
    // 0.7 of the 198 pixels lies between the centre 0.5 and the value 0.9, so the highlighted part
    // of the curve passes through this column.
    const float x = 29.0f + 0.7f * 198.0f;
    auto img = snapshotOf (*editor);
    EXPECT_TRUE (isBright (img, x, 114.0f));
    EXPECT_FALSE (isBright (img, x, 70.0f));

    dragKnob (rig, "b", 1, -150.0f);
    const double scale = parameterValue (rig, "b", "Scale");
    // A scale above 0.4 lifts the curve at x = 0.7 by more than 0.2 * 0.4 * 198, about 16 pixels.
    // With less, the old position at y = 114 might still be touched by the line and the dark check
    // below would mean nothing.
    ASSERT_GT (scale, 0.4);
    EXPECT_DOUBLE_EQ (editor->getObject()->getUIData().scale, scale);

    editor->timerCallback();
    img = snapshotOf (*editor);
    // The column is 0.2 right of the centre, so the output is 0.5 + 0.2 * scale and y counts down
    // from the top: a scale of 0.5 gives 15 + 0.4 * 198 = 94.2.
    const float y = 15.0f + (float) (0.5 - 0.2 * scale) * 198.0f;
    EXPECT_TRUE (isBright (img, x, y));
    EXPECT_FALSE (isBright (img, x, 114.0f));

    // The curve keeps its square when the gamma changes, and its ends move.
    const auto before = editor->getCurvePath().getBounds();
    setParameter (rig, "b", 2, 2.0);
    editor->timerCallback();
    // Gamma 2 leaves a distance of 1 as it is and shrinks smaller ones, so the height cannot grow.
    // The 0.01 allows for rounding.
    EXPECT_LT (editor->getCurvePath().getBounds().getHeight(), before.getHeight() + 0.01f);
    EXPECT_NE (editor->getCurvePath().getBounds(), before);
}

TEST (LogicNodeEditors, TheMinMaxCurveFollowsTheValueKnobAndTheRange)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    GraphRig rig (node ("container.chain", "net", { node ("control.minmax", "m") }));
    auto* editor = openEditor<control::minmax_editor> (rig, "m");
    ASSERT_NE (editor, nullptr);

    // The bottom row is 28 high. The preset box gets what the square handle and a gap of 10 leave
    // of it: 256 - 28 - 10 = 218.
    EXPECT_EQ (editor->rangePresets.getBounds(), juce::Rectangle<int> (0, 100, 218, 28));
    EXPECT_EQ (editor->dragger.getBounds(), juce::Rectangle<int> (228, 100, 28, 28));
    EXPECT_EQ (editor->getGraphArea(), juce::Rectangle<float> (0.0f, 0.0f, 256.0f, 90.0f));

    editor->timerCallback();
    EXPECT_EQ (editor->getFullPath().getBounds(), juce::Rectangle<float> (10.0f, 10.0f, 236.0f, 70.0f));
    EXPECT_TRUE (editor->getValuePath().isEmpty()); // the value is 0
    EXPECT_EQ (control::minmax_editor::getRangeText (editor->getShownState().range), "[0 - 1]");

    // Nine by nine pixels around (128, 45), where the straight curve from (10, 80) to (246, 10)
    // crosses the middle of the panel.
    const juce::Rectangle<int> middle (124, 41, 9, 9);
    // The dashed full curve may already leave bright pixels here. Counting them first lets the
    // later check show that the solid value curve has been added on top.
    const int dashedOnly = countBright (snapshotOf (*editor), middle);

    dragKnob (rig, "m", 0, -200.0f);
    const double value = parameterValue (rig, "m", "Value");
    // Above 0.6 the value curve ends beyond x = 10 + 0.6 * 236 = 151.6, so it is sure to pass the
    // middle area at 128.
    ASSERT_GT (value, 0.6);

    editor->timerCallback();
    // The tolerance is about 2.8 pixels, because the value curve need not end exactly at the
    // value. At the value 1 it does, as checked further down.
    EXPECT_NEAR (editor->getValuePath().getBounds().getRight(), 10.0f + (float) value * 236.0f, 236.0f * 3.0f / 256.0f + 0.01f);
    auto img = snapshotOf (*editor);
    EXPECT_TRUE (isBright (img, 128.0f, 45.0f));
    EXPECT_GT (countBright (img, middle), dashedOnly);

    // The value 1 reaches the end point.
    setParameter (rig, "m", 0, 1.0);
    editor->timerCallback();
    EXPECT_FLOAT_EQ (editor->getValuePath().getBounds().getRight(), 246.0f);

    // A stepped range draws stairs: four steps over 0..1.
    setParameter (rig, "m", 4, 0.25);
    editor->timerCallback();
    juce::Path::Iterator it (editor->getFullPath());
    juce::SortedSet<int> heights;

    while (it.next())
        heights.add (juce::roundToInt (it.y1));

    // The set drops repeated heights, so both ends of a tread count once. Four steps have five
    // levels: 0, 0.25, 0.5, 0.75 and 1.
    EXPECT_EQ (heights.size(), 5);
}

TEST (LogicNodeEditors, AnEmptyMinMaxRangeShowsOnlyItsPanelAndText)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    GraphRig rig (node ("container.chain", "net", { node ("control.minmax", "m") }));
    auto* editor = openEditor<control::minmax_editor> (rig, "m");
    ASSERT_NE (editor, nullptr);

    // Minimum and maximum meet at 0.5, so the range has no length and there is no curve to draw.
    // The value 0.7 matters too: at 0 the value path would be empty even with a normal range.
    setParameter (rig, "m", 1, 0.5);
    setParameter (rig, "m", 2, 0.5);
    setParameter (rig, "m", 0, 0.7);
    editor->timerCallback();
    EXPECT_TRUE (editor->getFullPath().isEmpty());
    EXPECT_TRUE (editor->getValuePath().isEmpty());

    // Skew 1: the text sits at the bottom of the panel, a skew below 1 puts it at the top.
    const juce::Rectangle<int> top (10, 10, 236, 20), bottom (10, 60, 236, 20);
    auto img = snapshotOf (*editor);
    EXPECT_EQ (img.getPixelAt (5, 40), juce::Colour (0xff262626));
    EXPECT_EQ (img.getPixelAt (0, 40), juce::Colour (0xff060609));
    EXPECT_EQ (countBright (img, top), 0);
    EXPECT_GT (countBright (img, bottom), 10);
    // The strip between the two text rows would catch a curve that was drawn in spite of the empty
    // range.
    EXPECT_EQ (countBright (img, { 10, 30, 236, 30 }), 0);

    setParameter (rig, "m", 3, 0.5);
    editor->timerCallback();
    img = snapshotOf (*editor);
    EXPECT_GT (countBright (img, top), 10);
    EXPECT_EQ (countBright (img, bottom), 0);
}

TEST (LogicNodeEditors, ChoosingARangePresetSetsTheMinMaxParameters)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    GraphRig rig (node ("container.chain", "net", { node ("control.minmax", "m") }));
    // The undo step at the end depends on this, as it asserts that the network has an undo
    // manager.
    rig.network->setEnableUndoManager (true);
    auto* editor = openEditor<control::minmax_editor> (rig, "m");
    ASSERT_NE (editor, nullptr);

    // Every named preset is offered under its number plus one.
    RangePresets presets;
    // With an empty list the loop below would pass without checking a single item.
    ASSERT_GT (presets.getNumPresets(), 0);
    EXPECT_EQ (editor->rangePresets.getNumItems(), presets.getNumPresets());

    // A JUCE combo box reserves the item id 0 for "nothing selected", so the first preset, with
    // index 0, could not be offered under its own index.
    for (const auto& p : presets.presets)
        EXPECT_EQ (editor->rangePresets.getItemText (editor->rangePresets.indexOfItemId (p.index + 1)), p.id);

    auto* n = rig.network->getNodeWithId ("m");

    struct Case
    {
        const char* preset;
        double minimum, maximum, step, polarity;
        const char* text;
    };

    // The inverted preset has its minimum above its maximum and is the one case with polarity 1.
    // Its text keeps that order as "[1 - 0]", while the ranges of the knobs are expected to run
    // upwards from 0 to 1.
    for (auto c : { Case { "Decibel Gain", -100.0, 0.0, 0.1, 0.0, "[-100 - 0]" }, Case { "Inverted 0-1", 1.0, 0.0, 0.0, 1.0, "[1 - 0]" },
                    Case { "1-16 steps", 1.0, 16.0, 1.0, 0.0, "[1 - 16]" } })
    {
        // 0 stands for "not found", which works because the item ids start at 1.
        int id = 0;

        for (const auto& preset : presets.presets)
            if (preset.id == c.preset)
                id = preset.index + 1;

        ASSERT_NE (id, 0) << c.preset;
        // The synchronous notification runs the box's change handler before this call returns.
        // Settling then gives the parameters and the editor time to follow.
        editor->rangePresets.setSelectedId (id, juce::sendNotificationSync);
        rig.settle();

        EXPECT_DOUBLE_EQ (parameterValue (rig, "m", "Minimum"), c.minimum) << c.preset;
        EXPECT_DOUBLE_EQ (parameterValue (rig, "m", "Maximum"), c.maximum) << c.preset;
        EXPECT_NEAR (parameterValue (rig, "m", "Step"), c.step, 1e-9) << c.preset;
        EXPECT_DOUBLE_EQ (parameterValue (rig, "m", "Polarity"), c.polarity) << c.preset;

        // The knobs of the two ends span the preset's range, the right way up.
        for (auto* name : { "Minimum", "Maximum" })
        {
            const auto r = ParameterRange::fromValueTree (n->getParameterFromName (name)->getTreeWithValue());
            EXPECT_DOUBLE_EQ (r.getStart(), juce::jmin (c.minimum, c.maximum)) << c.preset << " " << name;
            EXPECT_DOUBLE_EQ (r.getEnd(), juce::jmax (c.minimum, c.maximum)) << c.preset << " " << name;
        }

        // The node's own state follows, and so does the drawing.
        EXPECT_EQ (control::minmax_editor::getRangeText (editor->getShownState().range), c.text) << c.preset;
        EXPECT_EQ (editor->getShownState().range.inverted, c.polarity > 0.5) << c.preset;
    }

    // Decibel gain has its middle at -12 dB.
    editor->rangePresets.setSelectedId (editor->rangePresets.getItemId (2), juce::sendNotificationSync);
    // The item was picked by its position, so this makes sure that it is the preset whose numbers
    // are used below.
    ASSERT_EQ (editor->rangePresets.getText(), "Decibel Gain");
    rig.settle();
    // The expected skew is worked out from the same range with its centre set to -12, so the test
    // states what the skew has to achieve and not a bare number.
    ParameterRange db (-100.0, 0.0, 0.1);
    db.setSkewForCentre (-12.0);
    EXPECT_NEAR (parameterValue (rig, "m", "Skew"), db.getSkew(), 1e-9);

    // A name that is no preset changes nothing.
    EXPECT_FALSE (editor->applyPreset ("no such preset"));
    EXPECT_DOUBLE_EQ (parameterValue (rig, "m", "Minimum"), -100.0);

    // One undo takes a whole preset back: values and ranges.
    auto* um = rig.network->getUndoManager();
    ASSERT_NE (um, nullptr);
    // Separates the next preset from the changes recorded so far. Without the break, undo() could
    // take back the earlier presets along with it and the values below would not match.
    um->beginNewTransaction();
    ASSERT_TRUE (editor->applyPreset ("Osc LFO"));
    rig.settle();
    EXPECT_DOUBLE_EQ (parameterValue (rig, "m", "Maximum"), 10.0);
    um->undo();
    rig.settle();
    EXPECT_DOUBLE_EQ (parameterValue (rig, "m", "Minimum"), -100.0);
    EXPECT_DOUBLE_EQ (parameterValue (rig, "m", "Maximum"), 0.0);
    // The range of the knob has to return as well as its value. Restoring just the value would
    // leave the range of "Osc LFO" behind.
    EXPECT_DOUBLE_EQ (ParameterRange::fromValueTree (n->getParameterFromName ("Maximum")->getTreeWithValue()).getStart(), -100.0);
}

TEST (LogicNodeEditors, TheLogicGateLightsItsInputsAndItsOutput)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    using Editor = control::logic_op_editor;

    const auto l = Editor::getLayout (256, 60);
    EXPECT_EQ (l.handle, juce::Rectangle<int> (185, 16, 56, 28));
    // The width splits into three columns of 256 / 3. The input lamps sit in the middle of the
    // first two, at 42.7 and 128, and the handle is centred in the third, around 213.
    EXPECT_FLOAT_EQ (l.left.getCentreX(), 256.0f / 6.0f);
    EXPECT_FLOAT_EQ (l.right.getCentreX(), 128.0f);
    EXPECT_FLOAT_EQ (l.left.getY(), 22.0f);
    // The output lamp lies on the handle, 6 pixels from its right edge: 241 - 6 - 16 = 219. The
    // same height of 16 puts it at (60 - 16) / 2 = 22, level with the input lamps.
    EXPECT_EQ (l.output, juce::Rectangle<float> (219.0f, 22.0f, 16.0f, 16.0f));
    EXPECT_FLOAT_EQ (l.panel.getX(), l.left.getX() - 6.0f);
    EXPECT_FLOAT_EQ (l.panel.getRight(), l.right.getRight() + 6.0f);
    EXPECT_FLOAT_EQ (l.panel.getHeight(), 28.0f);

    GraphRig rig (node ("container.chain", "net", { node ("control.logic_op", "l") }));
    auto* editor = openEditor<Editor> (rig, "l");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->dragger.getBounds(), l.handle);

    // Takes a new snapshot at each call, so it reports the drawing as it is now. The alpha is
    // tested as well because brightness ignores it: a nearly transparent white pixel would
    // otherwise pass for a lit lamp.
    auto lit = [&] (juce::Rectangle<float> circle)
    {
        const auto c = snapshotOf (*editor).getPixelAt (juce::roundToInt (circle.getCentreX()), juce::roundToInt (circle.getCentreY()));
        return c.getAlpha() > 0xc0 && c.getBrightness() > 0.8f;
    };

    // Nothing set yet: all three lamps dark, the panel grey inside the input rings.
    editor->timerCallback();
    EXPECT_FALSE (lit (l.left));
    EXPECT_FALSE (lit (l.right));
    EXPECT_FALSE (lit (l.output));
    EXPECT_EQ (snapshotOf (*editor).getPixelAt (juce::roundToInt (l.left.getCentreX()), 30), juce::Colour (0xff262626));

    struct Case
    {
        double left, right, op;
        bool leftLit, rightLit, outputLit;
    };

    // The cases tell the operators apart: 0 acts as AND (lit for 1 and 1, dark for 0 and 1), 1 as
    // OR (lit for 1 and 0, dark for 0 and 0), and 2 as XOR (dark for 1 and 1).
    for (auto c : { Case { 1.0, 1.0, 0.0, true, true, true }, Case { 1.0, 1.0, 2.0, true, true, false },
                    Case { 1.0, 0.0, 1.0, true, false, true }, Case { 0.0, 1.0, 0.0, false, true, false },
                    Case { 0.0, 0.0, 1.0, false, false, false } })
    {
        setParameter (rig, "l", 0, c.left);
        setParameter (rig, "l", 1, c.right);
        setParameter (rig, "l", 2, c.op);
        editor->timerCallback();
        EXPECT_EQ (lit (l.left), c.leftLit) << c.left << c.right << c.op;
        EXPECT_EQ (lit (l.right), c.rightLit) << c.left << c.right << c.op;
        EXPECT_EQ (lit (l.output), c.outputLit) << c.left << c.right << c.op;
    }

    // Dragging the operator knob up to XOR puts out the output of two true inputs.
    setParameter (rig, "l", 0, 1.0);
    setParameter (rig, "l", 1, 1.0);
    setParameter (rig, "l", 2, 0.0);
    editor->timerCallback();
    ASSERT_TRUE (lit (l.output));
    dragKnob (rig, "l", 2, -250.0f);
    ASSERT_EQ (parameterValue (rig, "l", "Operator"), 2.0);
    EXPECT_TRUE (lit (l.output)) << "not before the tick";
    editor->timerCallback();
    EXPECT_EQ (editor->getShownState().op, 2);
    EXPECT_FALSE (lit (l.output));
    EXPECT_EQ (Editor::getOperatorName (editor->getShownState().op), "XOR");
}

TEST (LogicNodeEditors, TheCloneGraphShowsOneDotPerCloneAndFollowsTheMode)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    using Editor = duplilogic::dynamic::editor;

    GraphRig rig (node ("container.chain", "net", { node ("control.clone_cable", "c") }));
    auto* editor = openEditor<Editor> (rig, "c");
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->modeSelector.getBounds(), juce::Rectangle<int> (0, 0, 150, 28));
    // The parts are stacked with gaps of 10: the selector ends at 28, the square graph runs from
    // 38 to 188 and the handle starts at 198. Another 10 below the handle make up the height of
    // 236.
    EXPECT_EQ (editor->getGraphArea(), juce::Rectangle<float> (0.0f, 38.0f, 150.0f, 150.0f));
    EXPECT_EQ (editor->dragger.getBounds(), juce::Rectangle<int> (0, 198, 150, 28));

    // A tick binds the selector to the node's mode.
    editor->timerCallback();
    ASSERT_TRUE (editor->modeSelector.isInitialised());
    EXPECT_EQ (editor->modeSelector.getNumItems(), 8);
    // The bound value reaches the box through the message queue.
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return editor->modeSelector.getText() == "Spread"; }, 10000))
        << editor->modeSelector.getText();

    // Index 0 sets the number of clones and index 1 the value that the mode spreads over them.
    setParameter (rig, "c", 0, 4.0);
    setParameter (rig, "c", 1, 1.0);
    editor->timerCallback();

    // floor() picks the pixel that contains the point, where rounding could pick its neighbour.
    // The colour must match exactly, so the panel and the faint lines are not taken for dots.
    auto dotAt = [&] (float x, float y)
    {
        return snapshotOf (*editor).getPixelAt (juce::roundToInt (std::floor (x)), juce::roundToInt (std::floor (y))) == juce::Colour (0xffdadada);
    };

    // Spread over four clones at full value: 0, 1/3, 2/3 and 1 from left to right.
    const juce::Rectangle<float> area (5.0f, 43.0f, 140.0f, 140.0f);
    const auto points = Editor::getClonePoints (editor->getShown(), area);
    ASSERT_EQ (points.size(), 4);

    for (int i = 0; i < 4; ++i)
    {
        // The first and last clone sit on the two edges, so four clones have three gaps of 46.7
        // pixels. Clone 1 has the value 1/3 and lands at about (51.7, 136.3).
        EXPECT_FLOAT_EQ (points[i].x, 5.0f + (float) i * 140.0f / 3.0f) << i;
        EXPECT_NEAR (points[i].y, 43.0f + (1.0f - (float) i / 3.0f) * 140.0f, 1e-3f) << i;
    }

    EXPECT_TRUE (dotAt (points[1].x, points[1].y));
    EXPECT_TRUE (dotAt (points[2].x, points[2].y));
    EXPECT_LT (snapshotOf (*editor).getPixelAt (100, 60).getBrightness(), 0.2f);

    // Harmonics from the selector: 0.3, 0.6, 0.9 and 1.2 (above the panel, cut off).
    editor->modeSelector.setSelectedItemIndex (2, juce::sendNotificationSync);
    rig.settle();
    // The choice travels from the selector into the node's "Mode" property and from there to the
    // object. Both ends are checked, so a break in either link shows up.
    EXPECT_EQ (rig.network->getNodeWithId ("c")->getPropertyTree().getChildWithProperty (GraphIds::ID, "Mode")[GraphIds::Value].toString(), "Harmonics");
    EXPECT_EQ (editor->getObject()->logic.mode, duplilogic::dynamic::Harmonics);

    setParameter (rig, "c", 1, 0.3);
    editor->timerCallback();
    const float x1 = 5.0f + 140.0f / 3.0f;
    // The second clone has 2 * 0.3 = 0.6 and lies 0.4 of the height below the top, at y = 99. Its
    // dot from Spread mode, at about 136.3, must be gone.
    EXPECT_TRUE (dotAt (x1, 43.0f + 0.4f * 140.0f));
    EXPECT_FALSE (dotAt (points[1].x, points[1].y));
    // The fourth clone's value lies above the panel: nothing is drawn over the selector.
    EXPECT_NE (snapshotOf (*editor).getPixelAt (144, 15), juce::Colour (0xffdadada));

    // Dragging the value knob moves the dots at the next tick (the first clone gets the value).
    EXPECT_TRUE (dotAt (5.0f, 43.0f + 0.7f * 140.0f));
    dragKnob (rig, "c", 1, -150.0f);
    const double value = parameterValue (rig, "c", "Value");
    // A value above 0.5 moves the first dot from y = 141 up to 113 or higher, far enough that the
    // old and the new dot cannot overlap.
    ASSERT_GT (value, 0.5);
    editor->timerCallback();
    EXPECT_TRUE (dotAt (5.0f, 43.0f + (1.0f - (float) value) * 140.0f));
    EXPECT_FALSE (dotAt (5.0f, 43.0f + 0.7f * 140.0f));
}

TEST (LogicNodeEditors, ASingleCloneShowsItsValueLineButNoDots)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    GraphRig rig (node ("container.chain", "net", { node ("control.clone_cable", "c") }));
    auto* editor = openEditor<duplilogic::dynamic::editor> (rig, "c");
    ASSERT_NE (editor, nullptr);
    editor->timerCallback();

    // One clone in Spread mode sits at 0.5: a faint line through the middle, no dot.
    setParameter (rig, "c", 0, 1.0);
    setParameter (rig, "c", 1, 1.0);
    editor->timerCallback();
    auto img = snapshotOf (*editor);
    // Half of the 140 pixels of the dot area below its top edge at 43, which is where a clone
    // value of 0.5 is drawn.
    const int middle = 43 + 70;
    EXPECT_NE (img.getPixelAt (40, middle), juce::Colour (0xff262626));
    // Ten pixels above, the panel has its plain colour, which shows that the pixel before belongs
    // to a line and not to a filled area.
    EXPECT_EQ (img.getPixelAt (40, middle - 10), juce::Colour (0xff262626));
    // The dots' colour from the previous test is well above the brightness threshold, so even one
    // dot would be counted here.
    EXPECT_EQ (countBright (img, { 0, 38, 150, 150 }), 0);
}

TEST (LogicNodeEditors, EachEditorsHandleDragsAConnectionOntoAKnob)
{
    ASSERT_TRUE (mivo::test::hasDisplay());

    struct Case
    {
        const char* path;
        bool intoClones;
    };

    for (auto c : { Case { "control.intensity", false }, Case { "control.bipolar", false }, Case { "control.minmax", false },
                    Case { "control.logic_op", false }, Case { "control.clone_cable", true } })
    {
        // Both kinds of target hold a node called "g0", which lets the rest of the test run
        // unchanged. The clone cable gets a clone container because it may connect into clones,
        // while an ordinary control node outside them may not.
        GraphRig rig (node ("container.chain", "net", { node (c.path, "src"), c.intoClones ? cloneContainer (2) : mathNode ("add", "g0", 0.0) }));
        rig.open (1400, 1000);
        rig.settle();

        auto* box = dynamic_cast<DefaultParameterNodeComponent*> (rig.box ("src"));
        ASSERT_NE (box, nullptr) << c.path;
        ModulationSourceBaseComponent* handle = nullptr;

        for (auto* child : box->getExtraComponent()->getChildren())
            if (auto* h = dynamic_cast<ModulationSourceBaseComponent*> (child))
                handle = h;

        ASSERT_NE (handle, nullptr) << c.path;
        auto* knob = knobOf (rig, "g0");
        ASSERT_NE (knob, nullptr) << c.path;

        mivo::test::PeerEvents ev (rig.window);
        const auto start = ev.centreOf (*handle), end = ev.centreOf (*knob);
        ev.press (start);

        for (int i = 1; i <= 20; ++i)
            ev.drag (start + (end - start) * ((float) i / 20.0f));

        // The button is still down here. The pause lets the running drag catch up, and one more
        // move at the end point follows so that the knob is the current target when the button is
        // released.
        rig.settle (100);
        ev.drag (end);
        ev.release (end);
        rig.settle (150);

        // If no connection was made there may be no such child. The lookup then gives an invalid
        // tree with 0 children, so the assertion below fails cleanly.
        const auto targets = rig.network->getNodeWithId ("src")->getValueTree().getChildWithName (ConnectionIds::ModulationTargets);
        ASSERT_EQ (targets.getNumChildren(), 1) << c.path;
        EXPECT_EQ (targets.getChild (0)[ConnectionIds::NodeId].toString(), "g0") << c.path;
    }
}

namespace
{
/** Builds the editor of the tag for an object of its own, draws a state, then deletes the object:
    the editor lets go of it and keeps its last drawing. */
template <typename Tag, typename EditorType, typename Object, typename Setter>
void expectKeepsItsLastDrawing (Setter setState)
{
    // The object is owned here and the editor receives a plain pointer to it. After the deletion
    // getObject() has to return null by the editor's own means, since nobody tells it from this
    // function.
    auto object = std::make_unique<Object>();
    std::unique_ptr<juce::Component> created (editors::create<Tag> (object.get(), nullptr));
    auto* editor = dynamic_cast<EditorType*> (created.get());
    ASSERT_NE (editor, nullptr) << Tag::name;
    ASSERT_NE (editor->getObject(), nullptr) << Tag::name;

    setState (*object);
    editor->timerCallback();
    const auto before = snapshotOf (*editor);
    // Without this check an editor that drew nothing at all would pass, because two empty panels
    // are equal too.
    EXPECT_GT (countBright (before, editor->getLocalBounds()), 20) << Tag::name;

    object.reset();
    EXPECT_EQ (editor->getObject(), nullptr) << Tag::name;
    // The tick after the deletion is the critical one: it must neither read the deleted object nor
    // replace the kept state with an empty one.
    editor->timerCallback();
    const auto after = snapshotOf (*editor);

    // The differing pixels are summed up, so a failure reports one number and not a message for
    // every pixel.
    int changed = 0;

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            changed += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;

    EXPECT_EQ (changed, 0) << Tag::name;
}
} // namespace

TEST (LogicNodeEditors, AnEditorOutlivingItsNodeKeepsItsLastDrawing)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    using namespace control;

    // The setters are generic lambdas, so the type of o depends on a template argument and the
    // calls need the word template before the parameter index.
    expectKeepsItsLastDrawing<editors::IntensityEditor, intensity_editor, multi_parameter<1, multilogic::intensity>> (
        [] (auto& o)
        {
            o.template setParameterStatic<0> (&o, 0.7);
            o.template setParameterStatic<1> (&o, 0.4);
        });
    expectKeepsItsLastDrawing<editors::BipolarEditor, bipolar_editor, multi_parameter<1, multilogic::bipolar>> (
        [] (auto& o)
        {
            o.template setParameterStatic<0> (&o, 0.8);
            o.template setParameterStatic<1> (&o, 0.6);
        });
    // At the value 0 the value curve is empty, so 0.5 is set to have a solid curve in the picture.
    expectKeepsItsLastDrawing<editors::MinMaxEditor, minmax_editor, multi_parameter<1, multilogic::minmax>> (
        [] (auto& o) { o.template setParameterStatic<0> (&o, 0.5); });
    expectKeepsItsLastDrawing<editors::LogicOpEditor, logic_op_editor, multi_parameter<1, multilogic::logic_op>> (
        [] (auto& o)
        {
            o.template setParameterStatic<0> (&o, 1.0);
            o.template setParameterStatic<1> (&o, 1.0);
        });
    // Several clones are needed here, because a single one draws a faint line without any dots.
    expectKeepsItsLastDrawing<editors::CloneCableEditor, duplilogic::dynamic::editor, clone_cable> (
        [] (auto& o)
        {
            o.template setParameterStatic<0> (&o, 4.0);
            o.template setParameterStatic<1> (&o, 1.0);
        });
}

TEST (LogicNodeEditors, AnObjectOfAnotherNodeTypeGivesAnEditorWithoutState)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    // Declared outside the loop so that it outlives the editors that are handed its address.
    control::multi_parameter<1, control::multilogic::pma> other;

    for (auto* created : { editors::create<editors::IntensityEditor> (&other, nullptr), editors::create<editors::BipolarEditor> (&other, nullptr),
                           editors::create<editors::MinMaxEditor> (&other, nullptr), editors::create<editors::LogicOpEditor> (&other, nullptr) })
    {
        std::unique_ptr<juce::Component> editor (created);
        ASSERT_NE (editor, nullptr);
        // The four editors have different types but share this timer base, so the loop can tick
        // them without knowing which one it holds.
        auto* timer = dynamic_cast<mivo::PooledUIUpdater::SimpleTimer*> (editor.get());
        ASSERT_NE (timer, nullptr);
        timer->timerCallback();

        // Only the empty panel: no curve, no lit lamp.
        EXPECT_EQ (countBright (snapshotOf (*editor), editor->getLocalBounds().withTrimmedBottom (40)), 0);
    }

    std::unique_ptr<juce::Component> intensity (editors::create<editors::IntensityEditor> (&other, nullptr));
    EXPECT_EQ (dynamic_cast<control::intensity_editor*> (intensity.get())->getObject(), nullptr);
}

TEST (LogicNodeEditors, AClonesValueHandleReachesOnlyTheFirstClone)
{
    ASSERT_TRUE (mivo::test::hasDisplay());
    auto clones = cloneContainer (2);
    // Set on the tree before the rig is built from it, since the test needs a knob for g1 as well
    // as for g0.
    clones.setProperty (GraphIds::ShowClones, true, nullptr);
    GraphRig rig (node ("container.chain", "net", { node ("control.clone_cable", "src"), clones }));
    rig.open (1400, 1000);
    rig.settle();

    auto* editor = editorOf<duplilogic::dynamic::editor> (rig, "src");
    ASSERT_NE (editor, nullptr);
    // The knobs are asked directly, without a mouse drag. The description names the source node,
    // and the dragger is passed as the component from which the drag would have started.
    juce::DragAndDropTarget::SourceDetails details (createDragDescription ("src", {}, true), &editor->dragger, {});

    auto* first = knobOf (rig, "g0");
    auto* second = knobOf (rig, "g1");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_TRUE (first->isInterestedInDragSource (details));
    EXPECT_FALSE (second->isInterestedInDragSource (details));

    // Another control node outside the clones still cannot reach into them.
    GraphRig other (node ("container.chain", "net", { node ("control.intensity", "src"), cloneContainer (2) }));
    other.open (1400, 1000);
    other.settle();
    auto* intensity = editorOf<control::intensity_editor> (other, "src");
    ASSERT_NE (intensity, nullptr);
    juce::DragAndDropTarget::SourceDetails fromIntensity (createDragDescription ("src", {}, true), &intensity->dragger, {});
    EXPECT_FALSE (knobOf (other, "g0")->isInterestedInDragSource (fromIntensity));
}

TEST (LogicNodeEditors, TheGridLinesStayOneDevicePixelThickAtDoubleScale)
{
    ASSERT_TRUE (mivo::test::hasDisplay());

    struct Case
    {
        float globalScale, zoom;
    };

    // The display's scale, or a zoom of the editor itself: either way one device pixel.
    for (auto c : { Case { 1.0f, 1.0f }, Case { 2.0f, 1.0f }, Case { 1.0f, 2.0f } })
    {
        // Back to 1 however the case ends, so later tests draw at their usual scale.
        struct ScopedGlobalScale
        {
            explicit ScopedGlobalScale (float s) { juce::Desktop::getInstance().setGlobalScaleFactor (s); }
            // The destructor also runs when a failed assertion leaves the test early.
            ~ScopedGlobalScale() { juce::Desktop::getInstance().setGlobalScaleFactor (1.0f); }
        } globalScale (c.globalScale);

        {
            // The rig is built with the new scale already set, and its inner block ends before the
            // scale goes back to 1, so the window lives under a single scale.
            GraphRig rig (node ("container.chain", "net", { node ("control.intensity", "i") }));
            auto* editor = openEditor<control::intensity_editor> (rig, "i");
            ASSERT_NE (editor, nullptr);
            editor->setTransform (juce::AffineTransform::scale (c.zoom));

            // A column through the horizontal middle line of the panel, away from every curve.
            const float scale = c.globalScale * c.zoom;
            // The snapshot is rendered at the combined factor, so one of its pixels stands for one
            // device pixel: at a factor of 2 the 256 by 256 editor becomes an image of 512 by 512.
            const auto img = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
            const int x = juce::roundToInt (200.0f * scale);
            int lineRows = 0;

            // These rows enclose the middle line of the graph at 10 + 208 / 2 = 114. The grid is
            // faint, so a row counts as soon as it is slightly brighter than the panel.
            for (int y = juce::roundToInt (100.0f * scale); y < juce::roundToInt (130.0f * scale); ++y)
                if (img.getPixelAt (x, y).getBrightness() > juce::Colour (0xff262626).getBrightness() + 0.02f)
                    ++lineRows;

            // A line one unit thick in the editor's own coordinates would fill two rows at double
            // scale, so the count of 1 has to hold in all three cases.
            EXPECT_EQ (lineRows, 1) << c.globalScale << " " << c.zoom;
        }
    }
}
