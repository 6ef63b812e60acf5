#include "scripting/components/ScriptWebViewComponent.h"

namespace mivo::ScriptingApi
{
const juce::StringArray& getNonControlPropertyIds()
{
    static const juce::StringArray ids { "saveInPreset", "macroControl", "isPluginParameter", "min", "max", "defaultValue",
                                         "pluginParameterName", "text", "tooltip", "useUndoManager", "processorId",
                                         "parameterId", "isMetaParameter", "linkedTo", "automationID" };
    return ids;
}

Content::ScriptWebView::ScriptWebView(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y)
    : ScriptComponent(p, c, name)
{
    for (auto id : { "enableCache", "enablePersistence", "scaleFactorToZoom", "enableDebugMode" })
        addPropertyId(id);

    setDefaultPosition(x, y, 200, 100);
    setDefaultValue(ScriptComponent::saveInPreset, false);
    setDefaultValue(enableCache, false);
    setDefaultValue(enablePersistence, true);
    setDefaultValue(scaleFactorToZoom, true);
    setDefaultValue(enableDebugMode, false);

    deactivateTypeProperties();
    writePositionIntoTree();
}

Content::ScriptWebView::~ScriptWebView() = default;

void Content::ScriptWebView::deactivateTypeProperties()
{
    for (const auto& id : getNonControlPropertyIds())
        deactivate(id);
}
} // namespace mivo::ScriptingApi
