#pragma once

#include "controller/automation/CustomAutomationData.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/mixins/EngineMixins.h"

#include <memory>

namespace mivo
{
class MainController;
class UserPresetHandler;

namespace ScriptingApi
{
class Content;
}

namespace ScriptingObjects
{
/** The interface script's part in user presets ("UserPresetHandler"): callbacks before and
    after loading and after saving, a data model of its own ("CustomJSON") with automation
    slots the host and MIDI learn can drive, helpers that move the saved components' values to
    and from script values, and a report of how the interface is set up for presets.

    The loading and saving itself is the controller's user-preset handler's; this object joins
    it as a listener. None of its functions raises a script error: wrong arguments change
    nothing, and what would help a developer goes to the console.
*/
class ScriptUserPresetHandler : public ConstScriptingObject,
                                public UserPresetListener
{
public:
    ScriptUserPresetHandler(ScriptEngineOwner* owner, MainController* mc);
    ~ScriptUserPresetHandler() override;

    juce::Identifier getObjectName() const override { return "UserPresetHandler"; }
    bool objectExists() const override { return true; }

    // The debugger shows the pre- and the post-load callback.
    int getNumChildren() const override { return 2; }
    DebugInformationBase* getChild(int index) override;

    /** True when the version is older than the product's (a text that is no three-part
        version counts as 0.0.0). */
    static bool isOldVersion(const juce::String& version);

    bool isInternalPresetLoad() const;
    bool isCurrentlyLoadingPreset() const;

    /** True when the state differs from the current preset file's (false without one). */
    bool isCurrentPresetChanged();

    /** Lets a preset browser ask for a name and save under it; false when none can ask. */
    bool startSaveFlow();

    void setPreCallback(const juce::var& f);
    void setPostCallback(const juce::var& f);
    void setPostSaveCallback(const juce::var& f);
    void setEnableUserPresetPreprocessing(bool shouldProcess, bool shouldUnpackComplexData);

    void setCustomAutomation(const juce::var& automationData);
    void setUseCustomUserPresetModel(const juce::var& loadCallback, const juce::var& saveCallback, bool usePersistentObject);
    void attachAutomationCallback(const juce::String& automationId, const juce::var& callback, const juce::var& isSynchronous);
    void clearAttachedCallbacks();

    int getAutomationIndex(const juce::String& automationId) const;
    bool setAutomationValue(int index, float newValue);

    /** An integer: every slot takes the value of that connection. A list of {id, value}: sets
        those slots (sorted by slot index first), as one undo step when asked. */
    void updateAutomationValues(const juce::var& data, bool sendMessage, bool useUndoManager);

    /** The list form of updateAutomationValues, which undo actions replay. */
    void setAutomationValuesFromList(const juce::var& list, bool sendMessage);

    void updateSaveInPresetComponents(const juce::var& values);
    void updateConnectedComponentsFromModuleState();
    void setUseUndoForPresetLoading(bool shouldUseUndoManager);
    juce::var createObjectForSaveInPresetComponents() const;
    juce::var createObjectForAutomationValues() const;
    double getSecondsSinceLastPresetLoad() const;

    /** Composes the report (also written to the console). */
    juce::String runTest();

    // The controller's hooks ------------------------------------------------------------------

    juce::ValueTree prePresetLoad(const juce::ValueTree& dataToLoad, const juce::File& presetFile) override;
    void presetChanged(const juce::File& newPreset) override;
    void presetSaved(const juce::File& presetFile) override;
    void presetListUpdated() override {}
    void loadCustomValue(const juce::var& value) override;
    juce::var saveCustomValue(const juce::String& name) override;

    MainController* getMainController() const noexcept { return mc; }
    bool isPreprocessingEnabled() const noexcept { return preprocessingEnabled; }
    bool isUnpackingComplexData() const noexcept { return expandPackedValues; }

    /** One script function attached to one automation slot. */
    struct AttachedCallback : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<AttachedCallback>;

        AttachedCallback(ScriptUserPresetHandler& parent, CustomAutomationData::Ptr slot, const juce::var& f, bool synchronous);
        ~AttachedCallback() override;

        std::unique_ptr<WeakCallbackHolder> syncCallback;
        std::unique_ptr<WeakCallbackHolder> asyncCallback;
        CustomAutomationData::Ptr automationSlot;

        JUCE_DECLARE_WEAK_REFERENCEABLE(AttachedCallback)
    };

private:
    struct Wrapper;

    std::unique_ptr<WeakCallbackHolder> makeCallback(const juce::var& f, const juce::String& label);
    void callLater(const std::unique_ptr<WeakCallbackHolder>& holder, const juce::File& presetFile);
    ScriptingApi::Content* getContent() const;
    UserPresetHandler& getPresetHandler() const;
    bool isUsingCustomDataModel() const;
    void log(const juce::String& message) const;

    MainController* const mc;

    bool preprocessingEnabled = false;
    bool expandPackedValues = false;

    // Set on the script thread, read by the controller's threads.
    mutable juce::CriticalSection callbackLock;
    std::unique_ptr<WeakCallbackHolder> preCallback, postCallback, postSaveCallback, customLoadCallback, customSaveCallback;
    juce::ReferenceCountedArray<AttachedCallback> attachedCallbacks;
    DebugInformationBase::Ptr debugChildren[2];

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptUserPresetHandler)
};
} // namespace ScriptingObjects
} // namespace mivo
