#pragma once

#include "toolkit/identifiers/StaticIdentifier.h"
#include "pools/expansion/ExpansionHandler.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"

#include <memory>
#include <optional>

namespace mivo
{
class MainController;

namespace ScriptingObjects
{
/** The instrument's expansion handler as scripts see it ("ExpansionHandler"): lists the
    installed expansions, makes one current (an empty name leaves expansion mode), rescans the
    folder and tells two script functions about changes and messages.

    Notifications never run script code where they arrive: both callbacks are queued on the
    script thread with high priority. Every expansion handed out is a new reference object.
*/
class ScriptExpansionHandler : public ConstScriptingObject,
                               public ExpansionHandler::Listener
{
public:
    ScriptExpansionHandler(ScriptEngineOwner* owner, MainController* mc);
    ~ScriptExpansionHandler() override;

    juce::Identifier getObjectName() const override { return MIVO_STATIC_ID("ExpansionHandler"); }
    bool objectExists() const override { return getHandler() != nullptr; }

    void setErrorFunction(const juce::var& function);
    void setErrorMessage(const juce::String& message);
    juce::var getExpansionList();
    juce::var getExpansion(const juce::var& name);
    void setExpansionCallback(const juce::var& function);

    /** A name or an expansion reference; false for anything else and for names nobody has. */
    bool setCurrentExpansion(const juce::var& expansionOrName);
    bool refreshExpansions();
    juce::var getCurrentExpansion();

    /** Packages are not installed by this build: only folder expansions exist. */
    void setInstallFullDynamics(bool shouldInstallFullDynamics) { installFullDynamics = shouldInstallFullDynamics; }
    bool installExpansionFromPackage(const juce::var& packageFile, const juce::var& sampleDirectory);
    void setAllowedExpansionTypes(const juce::var& typeList);
    void setInstallCallback(const juce::var& function);
    juce::var getExpansionForInstallPackage(const juce::var& packageFile);

    const juce::Array<int>& getAllowedExpansionTypes() const noexcept { return allowedTypes; }

    // ExpansionHandler::Listener
    void expansionListChanged(Expansion* currentExpansion) override;
    void currentExpansionChanged(Expansion* currentExpansion) override;
    void messageLogged(const juce::String& message, bool isCritical) override;

    /** A new reference object of this script for the expansion; undefined for none. */
    juce::var makeReference(Expansion* e);

private:
    struct Wrapper;

    ExpansionHandler* getHandler() const;

    /** A copy of the callback taken under the callback lock; none while it is not set. */
    std::optional<WeakCallbackHolder> copyCallback(const std::unique_ptr<WeakCallbackHolder>& holder) const;

    MainController* const mc;
    juce::WeakReference<ExpansionHandler> handler;

    // The script sets the callbacks on its thread; notifications read them on the message thread.
    juce::CriticalSection callbackLock;
    std::unique_ptr<WeakCallbackHolder> errorFunction;
    std::unique_ptr<WeakCallbackHolder> expansionCallback;
    std::unique_ptr<WeakCallbackHolder> installCallback;
    juce::Array<int> allowedTypes { Expansion::fileBasedType };
    bool installFullDynamics = false;
};
} // namespace ScriptingObjects
} // namespace mivo
