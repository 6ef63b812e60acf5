// The helpers that set up and refresh the slider and combo-box cells of script tables from a
// column definition or a cell's own value, without change notifications.

#include "common/TestHelpers.h"
#include "ui/widgets/ComponentUpdateHelpers.h"

#include <gtest/gtest.h>

using namespace mivo::ComponentUpdateHelpers;

namespace
{
// Malformed text makes JUCE return a void value instead of throwing, so a typo in one of the
// literals below shows up as a failed expectation further on.
juce::var json(const char* text)
{
    return juce::JSON::parse(text);
}

// One counter serves both widget kinds. The tests expect it to stay at 0 through every setup and
// value call.
struct CountingListener : public juce::ComboBox::Listener, public juce::Slider::Listener
{
    void comboBoxChanged(juce::ComboBox*) override { ++changes; }
    void sliderValueChanged(juce::Slider*) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST(ComponentUpdateHelpers, ValueModesOfColumns)
{
    const auto columns = json(R"([{"ID": "a"}, {"ValueMode": "Index"}, {"ValueMode": "Text"}, {"ValueMode": "Label"}])");
    EXPECT_EQ(getValueMode(columns, 0), ID);
    EXPECT_EQ(getValueMode(columns, 1), Index);
    EXPECT_EQ(getValueMode(columns, 2), Text);
    // A mode name that is present but unknown gives -1, which is kept apart from a missing one:
    // columns 0 and 9 have no "ValueMode" and give ID.
    EXPECT_EQ(getValueMode(columns, 3), -1);
    EXPECT_EQ(getValueMode(columns, 9), ID); // no definition: no "ValueMode"
}

TEST(ComponentUpdateHelpers, ComboBoxItemsAndSelections)
{
    juce::ComboBox box;
    CountingListener listener;
    box.addListener(&listener);

    // "items" has to be an array. A single string is refused, and so is a definition that is not
    // an object at all.
    EXPECT_FALSE(setComboBoxItems(box, json(R"({"items": "A"})")));
    EXPECT_FALSE(setComboBoxItems(box, 3));
    ASSERT_TRUE(setComboBoxItems(box, json(R"({"items": ["A", "B", "C"]})")));
    EXPECT_EQ(box.getNumItems(), 3);
    // Ids are the item's index plus one, because JUCE keeps id 0 for "nothing selected".
    EXPECT_EQ(box.getItemId(0), 1);
    EXPECT_EQ(box.getItemId(1), 2);
    EXPECT_EQ(box.getItemText(2), "C");

    struct Case
    {
        int mode;
        juce::var value;
        int selectedId; // after the call
    };

    // The rows run in order on one box, so an expected id may come from an earlier row. Index 0
    // selects id 1, and the refused indices -1 and 3 then leave that 1 standing; with three items
    // the last valid index is 2.
    const Case cases[] = {
        { ID, 2, 2 },
        { ID, 0, 2 },                       // 0 leaves the selection
        { ID, 4, 2 },                       // above the item count too
        { ID, json(R"({"Value": {"Value": 3}})"), 3 },
        { ID, juce::var::undefined(), 0 },  // undefined clears
        { Index, 0, 1 },
        { Index, -1, 1 },
        { Index, 3, 1 },
        { Text, "B", 2 },
        { -1, 3, 2 },                       // an unknown mode changes nothing
    };

    for (const auto& c : cases)
    {
        setComboBoxValue(box, c.mode, c.value);
        EXPECT_EQ(box.getSelectedId(), c.selectedId) << c.mode << " " << c.value.toString();
    }

    // JUCE can deliver change messages asynchronously, so the count means something only after the
    // message loop has run.
    mivo::test::pumpMessages(20);
    EXPECT_EQ(listener.changes, 0);
    // The listener is declared after the box and so destroyed before it; the box holds only a raw
    // pointer to it.
    box.removeListener(&listener);
}

TEST(ComponentUpdateHelpers, SlidersFromDefinitions)
{
    ShiftSlider slider("gain3");
    CountingListener listener;
    slider.addListener(&listener);

    EXPECT_FALSE(setupSlider(slider, 5, 0, true));

    ASSERT_TRUE(setupSlider(slider, json(R"({"MinValue": -10, "MaxValue": 10, "StepSize": 0.5, "suffix": " dB",
                                             "defaultValue": 2, "showTextBox": false, "style": "Knob"})"), 0, false));
    EXPECT_EQ(slider.getMinimum(), -10.0);
    EXPECT_EQ(slider.getMaximum(), 10.0);
    EXPECT_EQ(slider.getInterval(), 0.5);
    EXPECT_EQ(slider.getTextValueSuffix(), " dB");
    EXPECT_EQ(slider.getDoubleClickReturnValue(), 2.0);
    EXPECT_TRUE(slider.isDoubleClickReturnEnabled());
    EXPECT_FALSE(slider.isTextBoxEnabled());
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // Another id set names the range keys differently; "Rotary" is no style and leaves it.
    ASSERT_TRUE(setupSlider(slider, json(R"({"min": 1, "max": 5, "style": "Rotary"})"), 1, true));
    EXPECT_EQ(slider.getMinimum(), 1.0);
    EXPECT_EQ(slider.getMaximum(), 5.0);
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    // The previous definition turned the text box off and this one has no "showTextBox", so this
    // call itself turned it on again.
    EXPECT_TRUE(slider.isTextBoxEnabled());

    // A maximum below the minimum leaves only the minimum; the slider still paints.
    ASSERT_TRUE(setupSlider(slider, json(R"({"min": 5, "max": 1})"), 1, true));
    // The minimum moves to 5 while the maximum of 1 is not taken. The range is then 5 to 5, with
    // no length to place a thumb in.
    EXPECT_EQ(slider.getMinimum(), 5.0);
    EXPECT_EQ(slider.getMaximum(), 5.0);
    // A slider without a size would give an empty snapshot and paint nothing.
    slider.setSize(60, 20);
    EXPECT_TRUE(slider.createComponentSnapshot(slider.getLocalBounds()).isValid());

    ASSERT_TRUE(setupSlider(slider, json(R"({"style": "Vertical"})"), 0, true));
    EXPECT_EQ(slider.getSliderStyle(), juce::Slider::LinearBarVertical);

    setSliderValue(slider, json(R"({"Value": 0.25})"));
    // The earlier range of 5 to 5 would clamp 0.25 to 5, so this also shows that the definition
    // above, which names no range, gave the slider a new one.
    EXPECT_EQ(slider.getValue(), 0.25);
    setSliderValue(slider, juce::var::undefined());
    // Unlike the combo box, which an undefined value clears, the slider keeps the value it had.
    EXPECT_EQ(slider.getValue(), 0.25);

    mivo::test::pumpMessages(20);
    EXPECT_EQ(listener.changes, 0);
    slider.removeListener(&listener);
}
