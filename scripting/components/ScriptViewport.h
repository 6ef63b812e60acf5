#pragma once

#include "scripting/components/ScriptComponent.h"

namespace mivo::ScriptingApi
{
/** A scrolling area: plain, or a list of the lines of "items". Scroll positions reach the
    widget through the position broadcaster. */
class Content::ScriptedViewport : public Content::ScriptComponent
{
public:
    enum Properties
    {
        scrollBarThickness = ScriptComponent::numProperties,
        autoHide,
        useList,
        viewPositionX,
        viewPositionY,
        Items,
        FontName,
        FontSize,
        FontStyle,
        Alignment,
        numViewportProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName("ScriptedViewport");
        return typeName;
    }

    ScriptedViewport(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptedViewport() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    juce::StringArray getOptionsFor(const juce::Identifier& id) override;
    void restoreDefaultValue() override { setValue((int) getScriptObjectProperty(ScriptComponent::defaultValue)); }
    void applyPropertyChange(const juce::Identifier& id, const juce::var& newValue, bool notify) override;
    void deactivateTypeProperties() override;
    juce::Array<std::pair<int, juce::var>> getLinkedPropertyValues() const override;

    const juce::StringArray& getListLines() const noexcept { return listLines; }

    /** The "alignment" as JUCE flags. */
    int getJustification() const;

    LambdaBroadcaster<double, double> positionBroadcaster;

private:
    juce::StringArray listLines;
};
} // namespace mivo::ScriptingApi
