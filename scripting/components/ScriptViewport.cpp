#include "scripting/components/ScriptViewport.h"

#include "scripting/api/ScriptValueConverters.h"
#include "scripting/components/ValueControls.h"

namespace mivo::ScriptingApi
{
using juce::Identifier;
using juce::var;

Content::ScriptedViewport::ScriptedViewport(ProcessorWithScriptingContent* p, Content* c, const Identifier& name, int x, int y)
    : ScriptComponent(p, c, name)
{
    deactivate("macroControl");

    for (auto id : { "scrollBarThickness", "autoHide", "useList", "viewPositionX", "viewPositionY", "items", "fontName",
                     "fontSize", "fontStyle", "alignment" })
        addPropertyId(id);

    setDefaultPosition(x, y, 200, 100);
    setDefaultValue(viewPositionX, 0.0);
    setDefaultValue(viewPositionY, 0.0);
    setDefaultValue(scrollBarThickness, 16.0);
    setDefaultValue(autoHide, true);
    setDefaultValue(useList, false);
    setDefaultValue(Items, "");
    setDefaultValue(ScriptComponent::defaultValue, 0);
    setDefaultValue(FontStyle, "plain");
    setDefaultValue(FontSize, 13.0);
    setDefaultValue(FontName, "Arial");
    setDefaultValue(Alignment, "centred");

    deactivateTypeProperties();
    writePositionIntoTree();
    loadInitialProperty(Items);
}

Content::ScriptedViewport::~ScriptedViewport()
{
    listLines.clear();
}

void Content::ScriptedViewport::deactivateTypeProperties()
{
    deactivate("max");
    deactivate("min");
}

void Content::ScriptedViewport::applyPropertyChange(const Identifier& id, const var& newValue, bool notify)
{
    if (id == getIdFor(Items))
    {
        listLines.clear();

        // Splits at "\n", "\r\n" and a lone "\r"; a closing line break leaves a last empty line.
        const auto text = newValue.toString();

        if (text.isNotEmpty())
            listLines.addLines(text);
    }
    else if (id == getIdFor(viewPositionX))
        positionBroadcaster.sendMessage(juce::sendNotificationAsync, (double) newValue, (double) getScriptObjectProperty(viewPositionY));
    else if (id == getIdFor(viewPositionY))
        positionBroadcaster.sendMessage(juce::sendNotificationAsync, (double) getScriptObjectProperty(viewPositionX), (double) newValue);

    ScriptComponent::applyPropertyChange(id, newValue, notify);
}

juce::StringArray Content::ScriptedViewport::getOptionsFor(const Identifier& id)
{
    if (id == getIdFor(FontName) || id == getIdFor(FontStyle))
        return id == getIdFor(FontStyle) ? FontOptions::getStyles() : FontOptions::getNames(getParentContent());

    if (id == getIdFor(Alignment))
        return ScriptValueHelpers::getJustificationNames();

    return ScriptComponent::getOptionsFor(id);
}

int Content::ScriptedViewport::getJustification() const
{
    return ScriptValueHelpers::getJustification(getScriptObjectProperty(Alignment).toString());
}

juce::Array<std::pair<int, var>> Content::ScriptedViewport::getLinkedPropertyValues() const
{
    auto list = ScriptComponent::getLinkedPropertyValues();
    list.add({ Items, var::undefined() });
    list.add({ useList, var::undefined() });
    return list;
}
} // namespace mivo::ScriptingApi
