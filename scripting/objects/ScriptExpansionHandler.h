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

    /** Stored in the instrument's expansion handler, which package installations read. */
    void setInstallFullDynamics(bool shouldInstallFullDynamics);

    /** A package file object and where its samples go: 1 (FileSystem.Expansions) the expansion's own
        folder, 2 (FileSystem.Samples) the instrument's sample folder, or a folder's file object. A
        folder that does not exist is reported and the samples go to the expansion's own folder. The
        installation runs on a worker thread; with an install callback set, a tracker reports it. */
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

    /** Follows one installation for the install callback: a state object when it starts (Status 0),
        on each change of its progress (1) and when it ends (2). Its timer and notifications run on
        the message thread, where it is deleted once started. */
    class InstallState : public juce::Timer,
                         public ExpansionHandler::Listener
    {
    public:
        /** For the installation the handler accepted under that id. */
        InstallState(ExpansionHandler& h, const WeakCallbackHolder& callback, const juce::String& expansionName, int installationId);
        ~InstallState() override;

        /** Reports the start and follows the installation, or reports its end at once when it is over. */
        void start();

        bool isFinished() const;

        void timerCallback() override;
        void expansionPackageInstalled(Expansion* installed, const juce::Result& result) override;

        static constexpr int intervalMs = 50;

    private:
        juce::var makeState(int status, const ExpansionHandler::InstallInfo& info) const;
        void send(const juce::var& state);

        /** Sends the end once, when the handler's last installation is this one and has ended. */
        void finishIfEnded(const ExpansionHandler::InstallInfo& info);

        juce::WeakReference<ExpansionHandler> handler;
        WeakCallbackHolder callback;
        const juce::String name;
        const int id;

        mutable juce::CriticalSection lock;
        bool started = false, finished = false;
        double lastProgress = -1.0, lastTotal = -1.0;
        juce::String lastStatus;
    };

private:
    struct Wrapper;

    /** Hands the tracker to the message thread to be deleted there, where its timer runs. */
    static void release(std::unique_ptr<InstallState> tracker);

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
    std::unique_ptr<InstallState> installState;
    juce::Array<int> allowedTypes { Expansion::fileBasedType };
};
} // namespace ScriptingObjects
} // namespace mivo
