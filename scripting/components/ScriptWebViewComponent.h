#pragma once

#include "scripting/components/ScriptComponent.h"

namespace mivo::ScriptingApi
{
/** The ids a web view and a floating tile hide: neither carries a value, a connection or a preset. */
const juce::StringArray& getNonControlPropertyIds();

/** An embedded web page. The four flags are what the page's data takes over; the page itself
    is served by the content view. */
class Content::ScriptWebView : public Content::ScriptComponent
{
public:
    enum Properties
    {
        enableCache = ScriptComponent::numProperties,
        enablePersistence,
        scaleFactorToZoom,
        enableDebugMode,
        numWebViewProperties
    };

    static const juce::Identifier& getStaticObjectName()
    {
        static const juce::Identifier typeName("ScriptWebView");
        return typeName;
    }

    ScriptWebView(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptWebView() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    void deactivateTypeProperties() override;
};
} // namespace mivo::ScriptingApi
