/*
 * Checks the two texts made from a method's value tree: the code to insert for it and its tooltip.
 * The first test sends a table of names and argument lists through createInsertionCode(). The
 * second takes the attributed string from createTooltip() apart, then removes the return type and
 * looks again. Both build their trees with one small helper and share no other state.
 */
#include "scripting/view/ApiEntryText.h"
#include "toolkit/fonts/BuiltInTypefaces.h"

#include <gtest/gtest.h>

using mivo::ApiEntryText;

namespace
{
// A null argument list leaves the property out altogether, which is not the same as "()": the
// getValue row relies on it to get a name without parentheses.
juce::ValueTree method(const char* name, const char* arguments = nullptr)
{
    juce::ValueTree v("method");
    v.setProperty("name", name, nullptr);

    if (arguments != nullptr)
        v.setProperty("arguments", arguments, nullptr);

    return v;
}
} // namespace

TEST(ApiEntryText, InsertionCodeOpensAFunctionForCallbackSetters)
{
    struct Case
    {
        const char* name;
        const char* arguments;
        const char* object;
        const char* expected;
    };

    // The plain result is object, dot, name and argument list, with no line end. For the four
    // setters the list gives way to an open function whose parameters depend on the name, and the
    // text ends with a line break.
    const Case cases[] = {
        { "setPaintRoutine", "(paintFunction)", "Panel1", "Panel1.setPaintRoutine(function(g)\n{\n\t\n});\n" },
        { "setMouseCallback", "(mouseCallbackFunction)", "Panel1", "Panel1.setMouseCallback(function(event)\n{\n\t\n});\n" },
        { "setLoadingCallback", "(loadingCallback)", "Panel1", "Panel1.setLoadingCallback(function(isPreloading)\n{\n\t\n});\n" },
        { "setTimerCallback", "(timerCallback)", "Panel1", "Panel1.setTimerCallback(function()\n{\n\t\n});\n" },
        // Any other name, also one differing only in case, takes its argument list unchanged.
        { "setpaintRoutine", "(f)", "Panel1", "Panel1.setpaintRoutine(f)" },
        { "setValue", "(newValue)", "Knob1", "Knob1.setValue(newValue)" },
        { "getValue", nullptr, "Knob1", "Knob1.getValue" },
        { "addButton", "(name, x, y)", "Content", "Content.addButton(name, x, y)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApiEntryText::createInsertionCode(method(c.name, c.arguments), c.object), juce::String(c.expected));
    }

    // An invalid tree has neither name nor arguments, so just the object and the dot remain.
    EXPECT_EQ(ApiEntryText::createInsertionCode(juce::ValueTree(), "Obj"), "Obj.");
}

TEST(ApiEntryText, TooltipShowsTheDescriptionAndTheReturnType)
{
    auto m = method("getValue", "()");
    m.setProperty("description", "Desc", nullptr);
    m.setProperty("returnType", "int", nullptr);

    const auto black = juce::Colour(0xff000000);
    const auto tip = ApiEntryText::createTooltip(m, black);

    EXPECT_EQ(tip.getText(), "Desc\nReturn Type: int");
    // 33 is JUCE's left flag (1) plus its vertically centred flag (32).
    EXPECT_EQ(tip.getJustification().getFlags(), 33);
    EXPECT_EQ(tip.getWordWrap(), juce::AttributedString::byWord);
    EXPECT_EQ(tip.getLineSpacing(), 0.0f);
    EXPECT_EQ(tip.getReadingDirection(), juce::AttributedString::natural);

    ASSERT_EQ(tip.getNumAttributes(), 3);
    const auto& description = tip.getAttribute(0);
    const auto& label = tip.getAttribute(1);
    const auto& type = tip.getAttribute(2);

    // "Desc" has four characters, so the first attribute ends before the line break.
    EXPECT_EQ(description.range, juce::Range<int>(0, 4));
    EXPECT_EQ(description.colour, juce::Colour(0xcc000000));
    EXPECT_EQ(label.colour, black);
    EXPECT_EQ(type.colour, juce::Colour(0xcc000000));

    const auto bold = mivo::BuiltInTypefaces::sansBold.withHeight(14.0f);
    EXPECT_EQ(description.font.getTypefaceName(), bold.getTypefaceName());
    EXPECT_EQ(label.font.getTypefaceName(), bold.getTypefaceName());
    EXPECT_FLOAT_EQ(description.font.getHeight(), 14.0f);
    EXPECT_EQ(type.font.getTypefaceName(), mivo::PlatformFonts::getCodeFont(14.0f).getTypefaceName());
    EXPECT_FLOAT_EQ(type.font.getHeight(), 14.0f);

    // Neither the name nor the arguments appear; without a return type only the description.
    m.removeProperty("returnType", nullptr);
    const auto plain = ApiEntryText::createTooltip(m, juce::Colours::white);
    EXPECT_EQ(plain.getText(), "Desc");
    ASSERT_EQ(plain.getNumAttributes(), 1);
    // 204 is 0xcc, the alpha seen on black above, so the dimming applies to whatever colour the
    // caller passes.
    EXPECT_EQ(plain.getAttribute(0).colour, juce::Colours::white.withAlpha((juce::uint8) 204));
}
