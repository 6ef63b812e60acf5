// Colour groups set on widgets with one notification, and the combo box and slider that build
// their text parts no more often than what they show needs.

#include "ui/widgets/GlobalMivoLookAndFeel.h"
#include "ui/widgets/MvComboBox.h"
#include "ui/widgets/MvSlider.h"
#include "ui/widgets/ScriptnodeComboBoxLookAndFeel.h"
#include "ui/widgets/WidgetColours.h"

#include <gtest/gtest.h>

using namespace mivo;

namespace
{
/** Counts the colour notifications it gets. */
struct CountingComponent : public juce::Component
{
    // JUCE calls this from setColour only when the stored value changes, which makes the count a
    // measure of real notifications.
    void colourChanged() override { ++numChanges; }
    int numChanges = 0;
};

// Finds the text label among the children of the box, or null when it has none. Tests keep the
// pointer and compare it later: the same pointer means the label was not rebuilt.
juce::Label* labelOf(const juce::ComboBox& box)
{
    for (auto* c : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(c))
            return l;

    return nullptr;
}
} // namespace

TEST(WidgetColours, StoresEachColourUnderTheNameSetColourUses)
{
    // Small, large and negative ids: the names are the id in lower-case hex, no leading zeros.
    const std::vector<WidgetColours::Entry> entries { { 0, juce::Colour(0xff000001) },
                                                      { 0x1000100, juce::Colour(0x80112233) },
                                                      { juce::Label::textColourId, juce::Colour(0x00ffffff) },
                                                      { 0x7fffffff, juce::Colour(0xffabcdef) },
                                                      { -2, juce::Colour(0x12345678) } };

    for (const auto& e : entries)
    {
        // One component gets the colours as a group, the other through setColour one at a time.
        // Equal property sets then prove that names and values match what JUCE stores itself.
        juce::Component grouped, plain;
        WidgetColours::set(grouped, { { 0x123, juce::Colours::red }, e });
        plain.setColour(0x123, juce::Colours::red);
        plain.setColour(e.first, e.second);

        EXPECT_EQ(grouped.findColour(e.first), e.second) << e.first;
        EXPECT_TRUE(grouped.isColourSpecified(e.first)) << e.first;
        EXPECT_EQ(grouped.getProperties(), plain.getProperties()) << e.first;
        // Properties keep the order in which they were added. The id 0x123 goes in first and no
        // entry repeats it, so the entry's name is at index 1. For -2 the hex part is that of the
        // unsigned 32-bit value, fffffffe.
        EXPECT_EQ(WidgetColours::propertyIdFor(e.first), grouped.getProperties().getName(1)) << e.first;
    }
}

TEST(WidgetColours, AGroupNotifiesOnceAndOnlyWhenSomethingChanged)
{
    // The colours the group gives to ids 1 and 2, which hold red and blue beforehand, and how many
    // notifications that may cause.
    struct Case
    {
        const char* what;
        juce::Colour first, last;
        int expectedNotifications;
    };

    const juce::Colour red = juce::Colours::red, blue = juce::Colours::blue;

    for (const auto& c : { Case { "both as before", red, blue, 0 }, Case { "only the first changed", juce::Colours::green, blue, 1 },
                           Case { "only the last changed", red, juce::Colours::green, 1 },
                           Case { "both changed", juce::Colours::green, juce::Colours::white, 1 } })
    {
        CountingComponent w;
        w.setColour(1, red);
        w.setColour(2, blue);
        // The two calls above notify as well, so the count starts again before the group is set.
        w.numChanges = 0;

        WidgetColours::set(w, { { 1, c.first }, { 2, c.last } });

        // Two changed colours still give one notification, and a change in either place is enough
        // to cause it, so the result may not depend on the last entry alone.
        EXPECT_EQ(w.numChanges, c.expectedNotifications) << c.what;
        EXPECT_EQ(w.findColour(1), c.first) << c.what;
        EXPECT_EQ(w.findColour(2), c.last) << c.what;
    }

    CountingComponent w;
    // An empty group neither notifies nor leaves a property behind.
    WidgetColours::set(w, {});
    EXPECT_EQ(w.numChanges, 0);
    EXPECT_TRUE(w.getProperties().isEmpty());
}

TEST(MvComboBox, KeepsItsLabelWhenNothingItShowsChanges)
{
    juce::Component parent, otherParent;
    MvComboBox box("Box");
    box.setBounds(0, 0, 120, 24);
    box.addItem("One", 1);
    box.setSelectedId(1, juce::dontSendNotification);
    auto* label = labelOf(box);
    ASSERT_NE(label, nullptr);

    parent.addAndMakeVisible(box);
    EXPECT_EQ(labelOf(box), label) << "a parent with the same look-and-feel";

    // Adding the box to a second parent takes it out of the first, so the hierarchy changes twice
    // while the look-and-feel stays the same.
    otherParent.addAndMakeVisible(box);
    EXPECT_EQ(labelOf(box), label) << "another parent with the same look-and-feel";

    box.setColour(ComponentColourIds::componentFillTopColourId, juce::Colours::orange);
    EXPECT_EQ(labelOf(box), label) << "a colour the label does not copy";

    box.setColour(juce::ComboBox::textColourId, juce::Colours::yellow);
    // Whether the label was kept or replaced does not matter here, so it is looked up again and
    // judged by its colour and text.
    ASSERT_NE(labelOf(box), nullptr);
    EXPECT_EQ(labelOf(box)->findColour(juce::Label::textColourId), juce::Colours::yellow) << "a colour it copies";
    EXPECT_EQ(labelOf(box)->getText(), "One");

    label = labelOf(box);
    box.setColour(juce::TextEditor::highlightColourId, juce::Colours::pink);
    EXPECT_EQ(labelOf(box)->findColour(juce::TextEditor::highlightColourId), juce::Colours::pink);

    // A parent that brings another look-and-feel gives a label of that look-and-feel.
    ScriptnodeComboBoxLookAndFeel other;
    juce::Component styledParent;
    styledParent.setLookAndFeel(&other);
    box.removeColour(juce::ComboBox::textColourId);
    // Read after the colour is removed, so that the comparison below covers only the move into the
    // styled parent.
    label = labelOf(box);
    styledParent.addAndMakeVisible(box);
    EXPECT_NE(labelOf(box), label);
    EXPECT_EQ(labelOf(box)->getText(), "One");
    // The box was declared before the look-and-feel and outlives it. It leaves the parent, and the
    // parent drops its pointer, before the look-and-feel is destroyed; JUCE asserts when one is
    // deleted while still in use.
    styledParent.removeChildComponent(&box);
    styledParent.setLookAndFeel(nullptr);
}

TEST(MvComboBox, ANewLookAndFeelRestylesItsLabelAsAFreshJuceComboBoxLabelLooks)
{
    // Declared before both boxes and detached from them at the end, because components do not own
    // their look-and-feel.
    GlobalMivoLookAndFeel engineLook;
    MvComboBox box("Box");
    box.setBounds(0, 0, 120, 24);
    box.addItem("One", 1);
    box.setSelectedId(1, juce::dontSendNotification);
    box.setColour(juce::ComboBox::textColourId, juce::Colours::yellow);
    box.setColour(juce::TextEditor::highlightColourId, juce::Colours::pink);
    auto* label = labelOf(box);
    ASSERT_NE(label, nullptr);

    // Set on the box itself, not inherited from a parent as in the test before: the existing label
    // has to take on the new look in place.
    box.setLookAndFeel(&engineLook);
    EXPECT_EQ(labelOf(box), label) << "the label the box has is kept";

    // What a plain JUCE box with the same look-and-feel and colours shows.
    juce::ComboBox reference("Reference");
    reference.setBounds(0, 0, 120, 24);
    reference.addItem("One", 1);
    reference.setSelectedId(1, juce::dontSendNotification);
    reference.setColour(juce::ComboBox::textColourId, juce::Colours::yellow);
    reference.setColour(juce::TextEditor::highlightColourId, juce::Colours::pink);
    // The look-and-feel comes after the colours and the item, in the same order as for the box
    // under test.
    reference.setLookAndFeel(&engineLook);
    auto* expected = labelOf(reference);
    ASSERT_NE(expected, nullptr);

    // The ids come from enums of different classes; the casts give the list one element type.
    for (int id : { (int) juce::Label::backgroundColourId, (int) juce::Label::textColourId, (int) juce::TextEditor::textColourId,
                    (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::highlightColourId,
                    (int) juce::TextEditor::outlineColourId })
        EXPECT_EQ(label->findColour(id), expected->findColour(id)) << juce::String::toHexString(id);

    EXPECT_EQ(label->getText(), "One");
    EXPECT_EQ(label->getFont(), expected->getFont()) << "the layout of the look-and-feel";
    EXPECT_EQ(label->getBounds(), expected->getBounds());
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->isEditable(), expected->isEditable());

    // A label left behind by a rebuild would show up as a second child.
    EXPECT_EQ(box.getNumChildComponents(), 1) << "one label, and no badge before a macro";

    box.setLookAndFeel(nullptr);
    reference.setLookAndFeel(nullptr);
}

TEST(MvSlider, BuildsTheDefaultTextBoxUnlessToldToWait)
{
    // The second argument false leaves the text box out at first. The slider then reports
    // NoTextBox until a style is set.
    MvSlider withBox("A"), waiting("B", false);

    EXPECT_EQ(withBox.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_EQ(waiting.getTextBoxPosition(), juce::Slider::NoTextBox);

    // The waiting one ends with the same box once its owner asks for the default style.
    waiting.setTextBoxStyle(juce::Slider::TextBoxLeft, ! waiting.isTextBoxEditable(), waiting.getTextBoxWidth(),
                            waiting.getTextBoxHeight());
    // The call above passes the slider's own width, height and editable state back to it. Its
    // second parameter means read-only, hence the negation.
    EXPECT_EQ(waiting.isTextBoxEditable(), withBox.isTextBoxEditable());
    EXPECT_EQ(waiting.getTextBoxWidth(), withBox.getTextBoxWidth());
    EXPECT_EQ(waiting.getTextBoxHeight(), withBox.getTextBoxHeight());
    EXPECT_EQ(waiting.findColour(juce::TextEditor::highlightColourId), withBox.findColour(juce::TextEditor::highlightColourId));
    // Compared with a fixed value, so this fails even if both sliders were to change in the same
    // way.
    EXPECT_EQ(waiting.findColour(juce::TextEditor::focusedOutlineColourId), juce::Colour(0xff90ffb1));
}
