#pragma once

#include "controller/files/GlobalSettingManager.h"
#include "scripting/view/ScriptCreatedComponentWrapper.h"

namespace mivo
{
class WebViewWrapper;
}

namespace mivo::ScriptCreatedComponentWrappers
{
/** The wrapper of a script web view: hosts the component's web-view data in a
    mivo::WebViewWrapper and zooms the page with the global scale factor. */
class WebViewWrapper : public ScriptCreatedComponentWrapper,
                       public GlobalSettingManager::ScaleFactorListener
{
public:
    WebViewWrapper(ScriptContentComponent& content, int index);
    ~WebViewWrapper() override;

    void updateComponent(int propertyIndex, const juce::var& newValue) override;
    void updateComponent() override {}

    void scaleFactorChanged(float newScaleFactor) override;

    mivo::WebViewWrapper* getHost() const;

private:
    juce::WeakReference<GlobalSettingManager> settings;
};
} // namespace mivo::ScriptCreatedComponentWrappers
