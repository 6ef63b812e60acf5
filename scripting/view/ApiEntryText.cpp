/*
 * Builds the insertion code and the tooltip of an API method from its description node; both
 * methods are stateless and only read the node's properties.
 */
#include "scripting/view/ApiEntryText.h"

#include "toolkit/fonts/BuiltInTypefaces.h"

namespace mivo
{
namespace
{
// Pairs a method name with the parameter list of the function body written for it; an empty
// argument gives "function()".
struct CallbackSetter
{
    const char* method;
    const char* argument;
};

// The setters whose argument is a function the user writes right away.
constexpr CallbackSetter callbackSetters[] = {
    { "setMouseCallback", "event" },
    { "setLoadingCallback", "isPreloading" },
    { "setTimerCallback", "" },
    { "setPaintRoutine", "g" },
};
} // namespace

juce::String ApiEntryText::createInsertionCode(const juce::ValueTree& methodNode, const juce::String& objectName)
{
    const auto name = methodNode.getProperty("name").toString();

    // For "setPaintRoutine" on "Panel" this gives "Panel.setPaintRoutine(function(g)", then a body
    // with one tabbed empty line. The name must match exactly.
    for (const auto& setter : callbackSetters)
        if (name == setter.method)
            return objectName + "." + name + "(function(" + setter.argument + ")\n{\n\t\n});\n";

    // The arguments are appended as stored, brackets included; without that property only object
    // and method name remain.
    return objectName + "." + name + methodNode.getProperty("arguments").toString();
}

juce::AttributedString ApiEntryText::createTooltip(const juce::ValueTree& methodNode, juce::Colour textColour)
{
    const auto bold = BuiltInTypefaces::sansBold.withHeight(14.0f);
    const auto faded = textColour.withAlpha(0.8f);

    juce::AttributedString s;
    s.setJustification(juce::Justification::centredLeft);
    s.setWordWrap(juce::AttributedString::byWord);
    s.append(methodNode.getProperty("description").toString(), bold, faded);

    const auto returnType = methodNode.getProperty("returnType").toString();

    // Without a return type the label is left out too.
    if (returnType.isNotEmpty())
    {
        s.append("\nReturn Type: ", bold, textColour);
        s.append(returnType, PlatformFonts::getCodeFont(14.0f), faded);
    }

    return s;
}
} // namespace mivo
