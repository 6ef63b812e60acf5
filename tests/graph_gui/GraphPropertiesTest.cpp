/*
 * Checks the rows that edit node properties and the editor that changes a parameter's range. The
 * property tests build rows straight on a small ValueTree and follow values both ways: from the
 * stored property to what is displayed, and from typed or clicked input back into the tree. The
 * range tests begin with the plain calculation on a ParameterRange and then use the editor over a
 * knob in an open graph, where typed text goes through the editor into the parameter's tree and on
 * to the knob. Refused input must leave the stored range as it was.
 */
#include "GraphTestRig.h"

#include "dsp_network/editor/nodes/DefaultParameterNodeComponent.h"
#include "dsp_network/editor/parameters/RangeComponent.h"
#include "dsp_network/editor/properties/PropertyEditor.h"
#include "dsp_network/editor/properties/PropertyRows.h"

using namespace scriptnode;
using namespace scriptnode::test;

TEST (GraphProperties, TheFactoryPicksTheRowByPropertyId)
{
    juce::ValueTree t ("Node");

    struct Case
    {
        const char* id;
        const char* kind;
    };

    // A dotted prefix is ignored for the toggles, so "a.b.HasTail" still gives one, but the limits
    // need the bare name: "x.MinValue" falls through to a text row, as do IDs without a special
    // row.
    for (auto c : { Case { "NodeColour", "colour" }, Case { "MinValue", "limit" }, Case { "MaxValue", "limit" },
                    Case { "SplitSignal", "toggle" }, Case { "a.b.HasTail", "toggle" }, Case { "AllowPolyphonic", "toggle" },
                    Case { "x.MinValue", "text" }, Case { "Comment", "text" }, Case { "ID", "text" } })
    {
        // The caller owns the row it gets, so the unique_ptr frees it. The tree starts out empty,
        // so a row also has to cope with a property that is not there.
        std::unique_ptr<juce::PropertyComponent> row (createPropertyComponent (t, juce::Identifier (c.id), nullptr));
        // Finds the concrete row type by casting, with "?" for a row that is none of the four.
        const juce::String kind = dynamic_cast<ColourSelectorPropertyComponent*> (row.get()) != nullptr ? "colour"
                                  : dynamic_cast<SliderWithLimit*> (row.get()) != nullptr             ? "limit"
                                  : dynamic_cast<ToggleButtonPropertyComponent*> (row.get()) != nullptr ? "toggle"
                                  : dynamic_cast<juce::TextPropertyComponent*> (row.get()) != nullptr   ? "text"
                                                                                                        : "?";
        EXPECT_EQ (kind, c.kind) << c.id;
        // The row keeps the full ID as its name, including a dotted prefix.
        EXPECT_EQ (row->getName(), c.id);
        EXPECT_EQ (row->getPreferredHeight(), 25) << c.id;
    }

    std::unique_ptr<juce::PropertyComponent> comment (createPropertyComponent (t, GraphIds::Comment, nullptr));
    std::unique_ptr<juce::PropertyComponent> id (createPropertyComponent (t, GraphIds::ID, nullptr));
    auto editorOf = [] (juce::PropertyComponent& row)
    {
        juce::TextEditor* found = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
            {
                if (auto* e = dynamic_cast<juce::TextEditor*> (child))
                    found = e;

                find (*child);
            }
        };
        find (row);
        return found;
    };

    // The text rows show their editors when they are shown: ask the property component itself.
    auto* commentRow = dynamic_cast<juce::TextPropertyComponent*> (comment.get());
    auto* idRow = dynamic_cast<juce::TextPropertyComponent*> (id.get());
    // A comment may run over several lines, while an ID is held to one.
    EXPECT_TRUE (commentRow->isTextEditorMultiLine());
    EXPECT_FALSE (idRow->isTextEditorMultiLine());
    juce::ignoreUnused (editorOf);

    // The limits of what can be typed.
    t.setProperty (GraphIds::Comment, "", nullptr);
    commentRow->setText (juce::String::repeatedString ("x", 3000));
    EXPECT_EQ (t[GraphIds::Comment].toString().length(), 3000) << "the row limits typing, not writes";
}

TEST (GraphProperties, TheColourRowReadsHexadecimalTextLikeTheGraph)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        juce::var stored;
        const char* text;
    };

    // The same red comes in four forms: a 32-bit integer, where 0xffff0000 is -65536, a positive
    // 64-bit integer, 4294901760, and hexadecimal text with and without 0x. A missing value and
    // unusable text both give transparent black. "not a colour" contains the hexadecimal digits a
    // and c, yet nothing may be picked out of it.
    for (auto c : { Case { (int) 0xffff0000, "#FFFF0000" }, Case { (juce::int64) 0xffff0000, "#FFFF0000" }, Case { "0xffff0000", "#FFFF0000" },
                    Case { "ffff0000", "#FFFF0000" }, Case { juce::var(), "#00000000" }, Case { "not a colour", "#00000000" } })
    {
        juce::ValueTree t ("Node");
        t.setProperty (GraphIds::NodeColour, c.stored, nullptr);
        ColourSelectorPropertyComponent row (t, GraphIds::NodeColour, nullptr);
        EXPECT_EQ (row.comp.label.getText(), c.text) << c.stored.toString();
    }

    // Typing a colour stores its ARGB value as a signed 32-bit integer; the row shows it at the next refresh.
    juce::ValueTree t ("Node");
    t.setProperty (GraphIds::NodeColour, (int) 0xffff0000, nullptr);
    ColourSelectorPropertyComponent row (t, GraphIds::NodeColour, nullptr);
    // The row is not placed in a window, so it and its inner component get their sizes by hand.
    // The snapshot further down covers the inner component's bounds and needs them not to be
    // empty.
    row.setSize (300, 25);
    row.comp.setSize (300, 25);
    // The synchronous notification makes the row store the colour before the next line reads it.
    row.comp.label.setText ("#80112233", juce::sendNotificationSync);
    // 0x80112233 is 2148606515 as an unsigned number; less 4294967296 this gives -2146360781.
    EXPECT_EQ ((int) t[GraphIds::NodeColour], -2146360781);
    row.refresh();
    EXPECT_EQ (row.comp.getDisplayedColour(), 0x80112233u);

    // The swatch paints the colour next to the label.
    t.setProperty (GraphIds::NodeColour, (int) 0xff00ff00, nullptr);
    row.refresh();
    auto img = row.comp.createComponentSnapshot (row.comp.getLocalBounds(), false, 1.0f);
    // The sample lies in the swatch to the right of the label, at half the height of the 25 pixel
    // row.
    EXPECT_EQ (img.getPixelAt (200, 12), juce::Colour (0xff00ff00));
}

TEST (GraphProperties, LimitSlidersWidenToTypedValuesAndTogglesShowTheFlag)
{
    MIVO_SKIP_WITHOUT_DISPLAY();

    struct Case
    {
        const char* typed;
        double end, interval;
    };

    // 2.25 and 7 lie above the stored maximum of 1, so the range grows to exactly the typed value
    // and the step changes with it. 0.5 lies inside and leaves the range at 0 to 1, with a step of
    // 0.01.
    for (auto c : { Case { "2.25", 2.25, 0.001 }, Case { "7", 7.0, 0.1 }, Case { "0.5", 1.0, 0.01 } })
    {
        juce::ValueTree t ("Parameter");
        t.setProperty (GraphIds::MinValue, 0.0, nullptr);
        t.setProperty (GraphIds::MaxValue, 1.0, nullptr);
        SliderWithLimit row (t, GraphIds::MaxValue, nullptr);
        // Converting the text widens the slider as a side effect, so this call has to come before
        // the limits are read.
        const double v = row.slider.getValueFromText (c.typed);
        EXPECT_DOUBLE_EQ (row.slider.getMinimum(), 0.0) << c.typed;
        EXPECT_DOUBLE_EQ (row.slider.getMaximum(), c.end) << c.typed;
        EXPECT_DOUBLE_EQ (row.slider.getInterval(), c.interval) << c.typed;
        // The typed number comes back as it is, not clamped to the old maximum.
        EXPECT_DOUBLE_EQ (v, juce::String (c.typed).getDoubleValue());
    }

    // A value below the minimum widens the range downwards.
    juce::ValueTree p ("Parameter");
    p.setProperty (GraphIds::MinValue, -0.5, nullptr);
    p.setProperty (GraphIds::MaxValue, 1.0, nullptr);
    SliderWithLimit lower (p, GraphIds::MinValue, nullptr);
    EXPECT_DOUBLE_EQ (lower.slider.getMinimum(), -0.5);
    // Moving the slider writes to the property the row was made for, here the minimum.
    lower.slider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) p[GraphIds::MinValue], 0.25);

    juce::ValueTree n ("Node");
    // The tree has no "HasTail" yet, and a missing flag shows as off.
    ToggleButtonPropertyComponent toggle (n, juce::Identifier ("HasTail"), nullptr);
    EXPECT_EQ (toggle.button.getButtonText(), "Disabled");
    toggle.button.triggerClick();
    // triggerClick posts a message instead of clicking on the spot, so the loop has to run before
    // the flag is read.
    mivo::test::pumpMessages (30);
    EXPECT_TRUE ((bool) n["HasTail"]);
    EXPECT_EQ (toggle.button.getButtonText(), "Enabled");
}

TEST (GraphProperties, TheEditorLaysRowsOutInOneOrTwoColumns)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    juce::ValueTree t ("Connection");

    for (auto id : { "NodeId", "ParameterId", "Enabled", "A", "B", "C" })
        t.setProperty (juce::Identifier (id), 1, nullptr);

    // The last argument names the properties to leave out, not those to show: six are set and
    // three are named, which leaves A, B and C.
    PropertyEditor two (nullptr, true, t, { "NodeId", "ParameterId", "Enabled" });
    EXPECT_EQ (two.getWidth(), 400);
    EXPECT_EQ (two.getHeight(), 50);
    ASSERT_EQ (two.panel.getNumRows(), 3);
    // Two rows share the first line with 200 pixels each, and the odd one left over takes the full
    // width. Three rows therefore need two lines of 25 pixels, the height of 50 checked above.
    EXPECT_EQ (two.panel.getRow (0)->getBounds(), juce::Rectangle<int> (0, 0, 200, 25));
    EXPECT_EQ (two.panel.getRow (1)->getBounds(), juce::Rectangle<int> (200, 0, 200, 25));
    EXPECT_EQ (two.panel.getRow (2)->getBounds(), juce::Rectangle<int> (0, 25, 400, 25));

    PropertyEditor one (nullptr, false, t, { "NodeId" });
    // One name left out of six gives five rows, and in a single column each has its own line.
    EXPECT_EQ (one.getHeight(), 5 * 25);

    PropertyEditor none (nullptr, true, t, { "NodeId", "ParameterId", "Enabled", "A", "B", "C" });
    EXPECT_EQ (none.getWidth(), 400);
    // With all six left out the editor keeps its width but has no height.
    EXPECT_EQ (none.getHeight(), 0);
}

TEST (GraphRange, TypedValuesThatWouldBreakTheRangeAreRefused)
{
    const ParameterRange freq (20.0, 20000.0);

    auto middle = ParameterSlider::RangeComponent::applyTypedValue (freq, ParameterSlider::RangeComponent::SkewZone, 1000.0);
    ASSERT_TRUE (middle.has_value());
    // The typed value is to sit in the middle of the range, so the skew is log(0.5) / log((1000 -
    // 20) / (20000 - 20)), which is -0.693147 / -3.014935 = 0.229905.
    EXPECT_NEAR (middle->getSkew(), 0.229905, 1.0e-6);

    struct Case
    {
        int zone;
        double value;
    };

    using RC = ParameterSlider::RangeComponent;

    // The skew needs a value strictly between the ends, as at 20 the proportion is 0 and has no
    // finite logarithm. An edge may neither meet nor pass the other one. NaN makes ordered
    // comparisons false, so a check has to accept what lies inside instead of rejecting what lies
    // outside.
    for (auto c : { Case { RC::SkewZone, 20.0 }, Case { RC::SkewZone, 30000.0 }, Case { RC::SkewZone, 5.0 },
                    Case { RC::SkewZone, std::numeric_limits<double>::quiet_NaN() }, Case { RC::MinZone, 20000.0 },
                    Case { RC::MinZone, 25000.0 }, Case { RC::MaxZone, 20.0 }, Case { RC::MaxZone, 10.0 } })
        EXPECT_FALSE (RC::applyTypedValue (freq, c.zone, c.value).has_value()) << c.zone << " " << c.value;

    // Accepted edges are taken over exactly as typed, so plain equality is enough.
    EXPECT_EQ (RC::applyTypedValue (freq, RC::MinZone, 100.0)->getStart(), 100.0);
    EXPECT_EQ (RC::applyTypedValue (freq, RC::MaxZone, 15000.0)->getEnd(), 15000.0);
}

TEST (GraphRange, TheEditorOverTheKnobStoresTypedRangesInTheTree)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    auto tree = mathNode ("add", "x", 100.0);
    // A ValueTree is a handle on shared data, so p keeps showing what the editor writes after the
    // network has been built around the tree.
    auto p = tree.getChildWithName (GraphIds::Parameters).getChild (0);
    // The range is set before the rig is built, so the knob starts with it. Its limits are those
    // of the calculation test above, which is why the same skew is expected.
    p.setProperty (GraphIds::MinValue, 20.0, nullptr);
    p.setProperty (GraphIds::MaxValue, 20000.0, nullptr);
    GraphRig rig (node ("container.chain", "net", { tree }));
    rig.open();
    rig.settle();

    auto* knob = dynamic_cast<DefaultParameterNodeComponent*> (rig.box ("x"))->getSlider (0);
    ASSERT_NE (knob, nullptr);
    knob->showRangeComponent (false);
    auto* range = knob->getRangeComponent();
    ASSERT_NE (range, nullptr);
    // The editor lies exactly over the knob as its sibling, not as its child.
    EXPECT_EQ (range->getBounds(), knob->getBounds());
    EXPECT_EQ (range->getParentComponent(), knob->getParentComponent());

    auto type = [&] (int zone, const juce::String& text)
    {
        // Opens the text field of a zone, fills it silently and calls the Return handler, so
        // Return is what commits the value. A failing ASSERT_NE leaves just this lambda, which for
        // that reason returns nothing.
        range->showTextEditor (zone);
        ASSERT_NE (range->getTextEditor(), nullptr);
        range->getTextEditor()->setText (text, juce::dontSendNotification);
        range->textEditorReturnKeyPressed (*range->getTextEditor());
        rig.settle();
    };

    type (ParameterSlider::RangeComponent::SkewZone, "1000");
    EXPECT_NEAR ((double) p[GraphIds::SkewFactor], 0.229905, 1.0e-6);

    // The first value equals the start of the range and the second lies past its end; neither may
    // disturb the skew stored before.
    for (auto refused : { "20", "30000" })
    {
        type (ParameterSlider::RangeComponent::SkewZone, refused);
        EXPECT_NEAR ((double) p[GraphIds::SkewFactor], 0.229905, 1.0e-6) << refused;
    }

    type (ParameterSlider::RangeComponent::MaxZone, "10");
    // 10 lies below the minimum of 20, so the old maximum stays.
    EXPECT_DOUBLE_EQ ((double) p[GraphIds::MaxValue], 20000.0);
    type (ParameterSlider::RangeComponent::MaxZone, "10000");
    EXPECT_DOUBLE_EQ ((double) p[GraphIds::MaxValue], 10000.0);
    // The accepted maximum has to reach the knob as well as the tree.
    EXPECT_DOUBLE_EQ (knob->getMaximum(), 10000.0);

    // The range area is the engine's dark box; the margin beside it stays clear.
    auto img = range->createComponentSnapshot (range->getLocalBounds(), false, 1.0f);
    EXPECT_EQ (img.getPixelAt (5, 3), juce::Colour (0xff262626));
    // At a quarter of the height x = 3 is inside the box and x = 1 outside it, so the margin ends
    // between the two.
    EXPECT_EQ (img.getPixelAt (3, range->getHeight() / 4), juce::Colour (0xff060609));
    EXPECT_EQ (img.getPixelAt (1, range->getHeight() / 4).getAlpha(), 0);
}

TEST (GraphRange, AltHoverOpensATemporaryEditorThatFadesWhenTheMouseLeaves)
{
    MIVO_SKIP_WITHOUT_DISPLAY();
    GraphRig rig (node ("container.chain", "net", { mathNode ("add", "x", 0.5) }));
    rig.open();
    rig.settle (300);

    auto* knob = dynamic_cast<DefaultParameterNodeComponent*> (rig.box ("x"))->getSlider (0);
    ASSERT_NE (knob, nullptr);
    mivo::test::PeerEvents ev (rig.window);
    const auto centre = ev.centreOf (*knob);

    // The pointer starts 40 pixels below the centre without Alt, so the next two events are real
    // moves with Alt held down.
    ev.mouse (centre + juce::Point<float> (0.0f, 40.0f), {});
    ev.mouse (centre, juce::ModifierKeys::altModifier);
    ev.mouse (centre + juce::Point<float> (1.0f, 0.0f), juce::ModifierKeys::altModifier);
    ASSERT_NE (knob->getRangeComponent(), nullptr);
    EXPECT_TRUE (knob->getRangeComponent()->isTemporary());

    // Once it has faded in, a move with Alt released fades it out, and it is gone. The fade runs
    // on a timer, which a loaded machine runs late: wait for its end, not for a fixed time.
    ASSERT_TRUE (mivo::test::pumpUntil ([&] {
        // Fetched anew on each pass, because the editor can come or go while the loop runs.
        auto* r = knob->getRangeComponent();
        return r != nullptr && r->getAlpha() >= 1.0f;
    }, 3000));
    ev.mouse (centre + juce::Point<float> (2.0f, 0.0f), {});
    EXPECT_TRUE (mivo::test::pumpUntil ([&] { return knob->getRangeComponent() == nullptr; }, 3000));

    // A sticky one stays while the mouse moves.
    knob->showRangeComponent (false);
    rig.settle (400);
    ev.mouse (centre + juce::Point<float> (3.0f, 0.0f), {});
    rig.settle (600);
    // The kind of move that removed the temporary editor must leave this one in place, even after
    // a wait.
    EXPECT_NE (knob->getRangeComponent(), nullptr);
}
