#pragma once

#include "scripting/components/ScriptComponent.h"
#include "toolkit/identifiers/IdentifierTable.h"
#include "controller/services/WebViewData.h"

#include <memory>

namespace mivo::ScriptingApi
{
/** The ids a web view and a floating tile hide: neither carries a value, a connection or a preset. */
const juce::Array<juce::Identifier>& getNonControlPropertyIds();

/** An embedded web page. The page's files, bound callbacks and stored calls live in the
    controller's web-view data of the component's name (shared with a recompiled script); the
    four flags are forwarded to it when they are applied. Calls to the page are posted to the
    message thread; bound callbacks run the script on the scripting thread. */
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
        static const juce::Identifier typeName = IdentifierTable::get("ScriptWebView");
        return typeName;
    }

    ScriptWebView(ProcessorWithScriptingContent* p, Content* c, const juce::Identifier& name, int x, int y);
    ~ScriptWebView() override;

    juce::Identifier getObjectName() const override { return getStaticObjectName(); }
    void deactivateTypeProperties() override;
    void applyPropertyChange(const juce::Identifier& id, const juce::var& newValue, bool notify) override;

    // The script API.
    void setIndexFile(const juce::var& file);
    void bindCallback(const juce::String& name, const juce::var& function);
    void callFunction(const juce::String& name, const juce::var& arguments);
    void evaluate(const juce::String& identifier, const juce::String& code);
    void reset();

    WebViewData* getWebViewData() const noexcept { return data.get(); }

    /** What the data calls when the page calls a bound name: the script function with the one
        value. On the scripting thread it runs at once and answers the function's result;
        from any other thread it is queued there (the interpreter is not re-entrant) and the
        page gets void. */
    class MivoScriptCallback
    {
    public:
        MivoScriptCallback(ScriptWebView& parent, const juce::var& function);
        juce::var operator()(const juce::var& argument);

    private:
        juce::WeakReference<ScriptComponent> parent;
        std::shared_ptr<WeakCallbackHolder> holder;
    };

private:
    WebViewData::Ptr data;
};
} // namespace mivo::ScriptingApi
