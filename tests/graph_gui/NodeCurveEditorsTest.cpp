#include "GraphTestRig.h"
#include "dsp_network/editor/controls/EnvDisplay.h"
#include "dsp_network/nodes/envelope/SimpleArNode.h"
#include "dsp_network/editor/visualisers/BitcrushEditor.h"
#include "dsp_network/editor/visualisers/MapEditor.h"
#include "dsp_network/editor/visualisers/PhaseDelayEditor.h"
#include "dsp_network/editor/visualisers/ReverbEditor.h"
#include "dsp_network/editor/visualisers/SampleAndHoldEditor.h"

using namespace scriptnode;
using namespace scriptnode::test;

namespace
{
std::vector<juce::Point<float>> pointsOf (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;
    juce::Path::Iterator it (p);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });

    return points;
}

/** The unscaled path the editor of the node builds now. */
template <typename EditorType>
std::vector<juce::Point<float>> curveOf (GraphRig& rig, const juce::String& id)
{
    auto* editor = editorOf<EditorType> (rig, id);

    if (editor == nullptr)
        return {};

    juce::Path p;
    editor->rebuildPath (p);
    return pointsOf (p);
}

struct CurveRig : public GraphRig
{
    explicit CurveRig (const char* path) : GraphRig (node ("container.chain", "net", { node (path, "n") }))
    {
        open();
        settle();
    }
};
} // namespace

TEST (NodeCurveEditors, TheBitCrusherDrawsItsStaircase)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    CurveRig rig ("fx.bitcrush");

    // Depth 0 in DC mode: one step at the left edge, then a flat line half a step lower.
    setParameter (rig, "n", 0, 0.0);
    setParameter (rig, "n", 1, 0.0);
    auto points = curveOf<fx::bitcrush_editor> (rig, "n");
    ASSERT_EQ (points.size(), 100u);
    EXPECT_FLOAT_EQ (points[0].y, 51.5f);

    for (size_t i = 1; i < points.size(); ++i)
    {
        EXPECT_FLOAT_EQ (points[i].x, (float) i);
        EXPECT_FLOAT_EQ (points[i].y, 50.5f) << i;
    }

    // Depth 16: bipolar rounds towards zero, DC rounds up and drops by half a step.
    setParameter (rig, "n", 0, 16.0);
    setParameter (rig, "n", 1, 1.0);
    const auto bipolar = curveOf<fx::bitcrush_editor> (rig, "n");
    setParameter (rig, "n", 1, 0.0);
    const auto dc = curveOf<fx::bitcrush_editor> (rig, "n");
    ASSERT_EQ (bipolar.size(), 100u);
    ASSERT_EQ (dc.size(), 100u);

    const float step = 1.0f / std::pow (2.0f, 16.0f / 2.5f);
    std::set<float> levels;

    for (size_t i = 0; i < 100; ++i)
    {
        // Both round x upwards here (x < 0), so DC lies exactly half a step below.
        EXPECT_NEAR (dc[i].y - bipolar[i].y, step / 2.0f, 1.0e-4f) << i;
        levels.insert (bipolar[i].y);
        // A staircase: never falls as x grows (y = 1 - value).
        if (i > 0)
            EXPECT_LE (bipolar[i].y, bipolar[i - 1].y + 1.0e-5f) << i;
    }

    // About 84 steps per unit of x: the 100 points span close to one unit, so many levels show.
    EXPECT_GT (levels.size(), 60u);
    EXPECT_LT (levels.size(), 100u);
}

TEST (NodeCurveEditors, TheSampleAndHoldHoldsATenthOfItsCounter)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    CurveRig rig ("fx.sampleandhold");

    setParameter (rig, "n", 0, 5.0);
    auto plain = curveOf<fx::sampleandhold_editor> (rig, "n");
    ASSERT_EQ (plain.size(), 100u);

    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR (plain[(size_t) i].y, 1.0f - std::sin (6.2831855f * (float) i / 100.0f), 1.0e-6f) << i;

    // Counter 100: the first ten read 0, then each taken value holds for 11 samples.
    rig.network->getNodeWithId ("n")->getParameterFromIndex (0)->setValueSync (100.0);
    auto held = curveOf<fx::sampleandhold_editor> (rig, "n");
    ASSERT_EQ (held.size(), 100u);

    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (held[(size_t) i].y, 1.0f) << i;

    for (int i = 10; i < 100; ++i)
    {
        const int taken = 10 + ((i - 10) / 11) * 11;
        EXPECT_FLOAT_EQ (held[(size_t) i].y, 1.0f - std::sin (6.2831855f * (float) taken / 100.0f)) << i;
    }

    // Without a node the curve stays empty: the editor paints only its background.
    fx::sampleandhold_editor lonely (nullptr);
    juce::Path p;
    lonely.rebuildPath (p);
    EXPECT_TRUE (p.isEmpty());
    lonely.refresh();
    auto img = lonely.createComponentSnapshot (lonely.getLocalBounds());
    EXPECT_EQ (img.getPixelAt (50, 30), juce::Colour (0xff262626));
    EXPECT_EQ (img.getPixelAt (0, 30), juce::Colour (0xff060609));
}

TEST (NodeCurveEditors, ThePhaseDelayShiftsItsCopyByTheFrequency)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    CurveRig rig ("fx.phase_delay");
    auto* editor = editorOf<fx::phase_delay_editor> (rig, "n");
    ASSERT_NE (editor, nullptr);

    auto sine = [] (int i) { return std::sin (6.2831855f * (float) (i % 100) / 100.0f); };

    struct Case
    {
        double frequency;
        int offset;
    };

    // 500 Hz sits at the middle of the skewed range: 24.5 rounds to the even 24.
    for (auto c : { Case { 20.0, 0 }, Case { 20000.0, 49 }, Case { 500.0, 24 } })
    {
        setParameter (rig, "n", 0, c.frequency);
        juce::Path p;
        editor->rebuildPath (p);
        const auto points = pointsOf (p);
        ASSERT_EQ (points.size(), 100u);

        for (int k = 0; k < 100; ++k)
            EXPECT_FLOAT_EQ (points[(size_t) k].y, 1.0f - sine (c.offset + k + 50)) << c.frequency << " " << k;
    }

    // The unshifted sine is the dashed reference, stroked into a filled outline.
    editor->refresh();
    EXPECT_FALSE (editor->getDashedPath().isEmpty());
    EXPECT_TRUE (juce::Rectangle<float> (3.0f, 3.0f, 94.0f, 54.0f).contains (editor->getDashedPath().getBounds()));
}

TEST (NodeCurveEditors, TheReverbKeepsItsEllipsesInTheUnitSquare)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    CurveRig rig ("fx.reverb");
    auto* editor = editorOf<fx::reverb_editor> (rig, "n");
    ASSERT_NE (editor, nullptr);

    for (int i = 0; i < 3; ++i)
        setParameter (rig, "n", i, 0.0);

    juce::Path p;
    editor->rebuildPath (p);
    EXPECT_EQ (p.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 1.0f, 1.0f));

    // Scaled into the box inset by 4 pixels.
    editor->refresh();
    EXPECT_EQ (editor->getMainPath().getBounds(), juce::Rectangle<float> (4.0f, 4.0f, 92.0f, 52.0f));

    // Full width and size: the outermost ellipse (i = 7, no damping) spans 1.75 x 0.875.
    setParameter (rig, "n", 1, 1.0);
    setParameter (rig, "n", 2, 1.0);
    juce::Path wide;
    editor->rebuildPath (wide);
    EXPECT_NEAR (wide.getBounds().getWidth(), 1.75f, 1.0e-3f);
    EXPECT_NEAR (wide.getBounds().getX(), -0.375f, 1.0e-3f);
    EXPECT_NEAR (wide.getBounds().getHeight(), 1.0f, 1.0e-3f);
}

TEST (NodeCurveEditors, TheMapDrawsItsRangesAndTheirMiddle)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    CurveRig rig ("math.map");
    auto* editor = editorOf<math::map_editor> (rig, "n");
    ASSERT_NE (editor, nullptr);

    setParameter (rig, "n", 0, 0.2);
    setParameter (rig, "n", 1, 0.8);
    setParameter (rig, "n", 2, 0.2);
    setParameter (rig, "n", 3, 0.8);

    juce::Path p;
    editor->rebuildPath (p);
    const auto points = pointsOf (p);
    // The two corner points, then the two lines.
    ASSERT_EQ (points.size(), 6u);
    const juce::Point<float> expected[] = { { 0.0f, 0.8f }, { 1.0f, 0.8f }, { 0.0f, 0.2f }, { 1.0f, 0.2f } };

    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ (points[i + 2].x, expected[i].x) << i;
        EXPECT_NEAR (points[i + 2].y, expected[i].y, 1.0e-6f) << i;
    }

    // The middle is horizontal too, and dashed after the scaling.
    editor->refresh();
    const auto middle = editor->getDashedPath().getBounds();
    EXPECT_NEAR (middle.getCentreY(), 4.0f + 0.5f * 92.0f, 1.0f);
    EXPECT_LT (middle.getHeight(), 2.0f);

    // The stroke is drawn in the node colour, the grey of a box without one.
    auto img = editor->createComponentSnapshot (editor->getLocalBounds());
    const int y = juce::roundToInt (4.0f + 0.2f * 92.0f);
    EXPECT_EQ (img.getPixelAt (128, y).getRed(), img.getPixelAt (128, y).getBlue());
    EXPECT_GT (img.getPixelAt (128, y).getRed(), 0x60);
    EXPECT_EQ (img.getPixelAt (128, 30), juce::Colour (0xff262626));
}

TEST (NodeCurveEditors, TheEnvelopeMarkerSitsWhereTheCurveMeetsTheLevel)
{
    using V = envelope::dynamic::env_display::visualiser;

    auto markerOf = [] (const std::vector<float>& curve, double v, float s) -> std::optional<juce::Point<float>>
    {
        juce::Path p;
        V::buildCurve (p, curve.data(), (int) curve.size(), v, s);
        const auto points = pointsOf (p);

        if (points.size() == curve.size() + 1)
            return {};

        EXPECT_EQ (points.size(), curve.size() + 3);
        EXPECT_EQ (points.back().y, 1.0f);
        return points[points.size() - 2];
    };

    const std::vector<float> rise { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f };

    EXPECT_FALSE (markerOf (rise, 0.0, 1.0f).has_value());
    // Full level: the first sample at the top of the rise.
    EXPECT_EQ (markerOf (rise, 1.0, 1.0f), juce::Point<float> (4.0f, 0.0f));
    // Held at the top, the last sample of the plateau marks the falling side.
    EXPECT_EQ (markerOf (rise, 1.0, 0.0f), juce::Point<float> (6.0f, 0.0f));
    // Half level, reached rising at 2 and falling at 7.
    EXPECT_EQ (markerOf (rise, 0.5, 1.0f), juce::Point<float> (2.0f, 0.5f));
    EXPECT_EQ (markerOf (rise, 0.5, 0.0f), juce::Point<float> (7.0f, 0.5f));
}

TEST (NodeCurveEditors, TheEnvelopeDisplayLaysOutItsCurveAndHandles)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    CurveRig rig ("envelope.simple_ar");
    auto* editor = editorOf<envelope::dynamic::env_display> (rig, "n");
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->curve.getBounds(), juce::Rectangle<int> (0, 0, 200, 74));
    EXPECT_EQ (editor->cvDragger.getBounds(), juce::Rectangle<int> (210, 0, 90, 32));
    EXPECT_EQ (editor->gtDragger.getBounds(), juce::Rectangle<int> (210, 42, 90, 32));
    EXPECT_EQ (editor->cvDragger.getHandleText(), "CV");
    EXPECT_EQ (editor->gtDragger.getHandleText(), "GT");

    editor->setSize (80, 84);
    EXPECT_EQ (editor->curve.getWidth(), 0);
    EXPECT_EQ (editor->cvDragger.getBounds(), juce::Rectangle<int> (10, 0, 70, 32));

    // Without a ring buffer's curve the path starts at the bottom-left corner and stays flat.
    envelope::dynamic::env_display lonely (nullptr, nullptr);
    juce::Path p;
    lonely.curve.rebuildPath (p);
    EXPECT_TRUE (p.isEmpty());
}

TEST (NodeCurveEditors, TheEnvelopeCurveFollowsTheNodesPreviewAndGate)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    CurveRig rig ("envelope.simple_ar");
    auto* editor = editorOf<envelope::dynamic::env_display> (rig, "n");
    ASSERT_NE (editor, nullptr);
    auto* ar = dynamic_cast<envelope::pimpl::simple_ar_base*> (editor->getObject());
    ASSERT_NE (ar, nullptr);
    auto* rb = ar->getRingBuffer();
    ASSERT_NE (rb, nullptr);

    // The gate tells the curve which crossing of the level to mark.
    for (double gate : { 1.0, 0.0 })
    {
        rig.network->getNodeWithId ("n")->getParameterFromIndex (2)->setValueSync (gate);
        EXPECT_FLOAT_EQ (rb->getLastDisplayValue(), (float) gate);
    }

    rb->postContentChange();
    rig.settle (150);
    juce::Path p;
    editor->curve.rebuildPath (p);
    const auto points = pointsOf (p);

    // From the bottom-left corner through every preview value (no level sent, so no marker).
    ASSERT_EQ ((int) points.size(), rb->getReadBuffer().getNumSamples() + 1);
    EXPECT_EQ (points.front(), juce::Point<float> (0.0f, 1.0f));
    EXPECT_GT (rb->getReadBuffer().getNumSamples(), 0);
}
