#pragma once

#include "controller/ControlledObject.h"
#include "controller/presets/UserPresetStateManager.h"
#include "dsp_network/routing/GlobalRoutingManager.h"
#include "scripting/interpreter/core/ScriptingObject.h"
#include "scripting/interpreter/holders/WeakCallbackHolder.h"
#include "toolkit/notifications/LambdaBroadcaster.h"

#include <array>
#include <memory>

namespace mivo
{
class GlobalModulatorContainer;
class Modulator;
class PooledUIUpdater;
class ProcessorWithScriptingContent;

namespace ScriptingObjects
{
/** The script's user-editable modulation matrix: the modulators of one global modulator
    container are its sources, knobs declared at onInit are its targets. Each source publishes
    its values on the global cable named after it; targets turn connections into receivers in
    modulation chains or into a mix on one module parameter. Changes go through the control undo
    manager when asked, unconnected sources stay bypassed, the script hears every change through
    its connection callback, and user presets store the connections under "ModulationMatrix".

    Scripting thread (declarations, calls), message thread (popups, timers, events). Takes no
    lock of its own; the parameter targets guard what they share with the audio thread.
*/
class ScriptModulationMatrix : public ConstScriptingObject,
                               public ControlledObject,
                               public UserPresetStateManager
{
public:
    class TargetDataBase;
    class ModulatorTargetData;
    class ParameterTargetData;
    class ParameterTargetCable;
    class MatrixUndoAction;

    enum class ConnectionEvent
    {
        Add = 0,
        Delete,
        Update,
        Intensity,
        ValueMode,
        Rebuild,
        numConnectionEvents
    };

    enum ValueMode
    {
        Default = 0,
        Scale,
        Unipolar,
        Bipolar,
        Undefined,
        numValueModes
    };

    /** The largest state text fromBase64 decodes (more is no matrix of ours). */
    static constexpr size_t maxStateBytes = size_t(16) << 20;

    /** For the script processor that owns it; a containerId that names no global modulator
        container forms "<id> is not a global modulation container" and gives no sources. */
    ScriptModulationMatrix(ScriptEngineOwner* owner, const juce::String& containerId);
    ~ScriptModulationMatrix() override;

    juce::Identifier getObjectName() const override { return "ScriptModulationMatrix"; }
    bool objectExists() const override { return true; }

    // Declarations (onInit) ----------------------------------------------------------------

    void addModulatorTarget(const juce::var& targetData);
    void addParameterTarget(const juce::var& targetData);
    void setNumModulationSlots(const juce::var& numSlotArray);
    void setConnectionCallback(const juce::var& updateFunction);
    void setEditCallback(const juce::var& editFunction);
    void setUseUndoManager(bool shouldUseUndoManager);

    // Changes, undoable when the undo manager is on ----------------------------------------

    bool connect(const juce::String& sourceId, const juce::String& targetId, bool addConnection);
    bool updateIntensity(const juce::String& source, const juce::String& target, float intensityValue);
    bool updateValueMode(const juce::String& source, const juce::String& target, const juce::String& valueMode);
    void updateConnectionData(const juce::var& connectionList);
    void clearAllConnections();

    // The plain changes the undo actions run --------------------------------------------------

    bool applyConnection(const juce::String& sourceId, const juce::String& targetId, bool add);
    bool applyIntensity(const juce::String& source, const juce::String& target, float value);
    bool applyValueMode(const juce::String& source, const juce::String& target, const juce::String& valueMode);
    void applyConnectionList(const juce::var& list);
    void removeAllConnections();
    /** Gives existing connections the data of the connection objects (no events). */
    void restoreConnectionData(const juce::var& connectionList);

    // Queries ------------------------------------------------------------------------------

    float getModValue(const juce::var& component) const;
    juce::var getConnectionData(const juce::String& componentId) const;
    juce::var getSourceList() const;
    juce::var getTargetList() const;
    juce::var getIntensitySliderData(const juce::String& sourceId, const juce::String& targetId) const;
    juce::var getValueModeData(const juce::String& sourceId, const juce::String& targetId) const;
    juce::String getTargetId(const juce::String& componentId) const;
    juce::String getComponentId(const juce::String& targetId) const;
    bool canConnect(const juce::String& source, const juce::String& target) const;

    // State ----------------------------------------------------------------------------------

    juce::String toBase64() const;
    /** "" clears every connection; a text that does not decode to a state of ours leaves the
        connections as they are and forms "fromBase64: invalid modulation matrix state". */
    void fromBase64(const juce::String& b64);

    juce::ValueTree exportAsValueTree() const override;
    void restoreFromValueTree(const juce::ValueTree& tree) override;
    juce::Identifier getStateId() const override { return getUserPresetStateId(); }
    void resetState() override { resetUserPresetState(); }
    static juce::Identifier getUserPresetStateId() { return "ModulationMatrix"; }
    void resetUserPresetState() { clearAllConnections(); }

    /** The stored tree of a list of connection objects, and its text form (zstd at level 19
        without a dictionary, then JUCE's base-64); decodeState is false for anything else. */
    static juce::ValueTree createStateTree(const juce::var& connectionList);
    static juce::String encodeState(const juce::ValueTree& state);
    static bool decodeState(const juce::String& text, juce::ValueTree& state);

    static juce::String getValueModeName(int index);
    static int getValueModeIndex(const juce::String& name);
    static juce::String getConnectionEventName(ConnectionEvent e);
    /** The "Intensity" of a connection object (or the "Value" of an intensity slider object);
        zero, subnormal and non-finite values read as 0. */
    static float getIntensityValue(const juce::var& connectionObject);

    // What the targets use -------------------------------------------------------------------

    int getSourceIndex(const juce::String& sourceId) const;
    Modulator* getSourceModulator(const juce::String& sourceId) const;
    scriptnode::routing::GlobalRoutingManager::Cable* getSourceCable(const juce::String& sourceId) const;
    juce::StringArray getSourceIds() const;
    int getNumSources() const noexcept { return sources.size(); }
    GlobalModulatorContainer* getContainer() const;
    ProcessorWithScriptingContent* getContentProcessor() const;
    PooledUIUpdater* getUpdater();
    const std::array<int, 3>& getNumModulationSlots() const noexcept { return numModulationSlots; }
    bool hasEditCallback() const { return editCallback.isArmed(); }
    void callEditCallback(const juce::String& targetId);
    void sendConnectionEvent(const juce::String& sourceId, const juce::String& targetId, ConnectionEvent e);

    /** Runs after every change of connections: bypasses the sources nobody uses and runs the
        display timers of the targets that are connected. Does nothing while restoring. */
    void updateConnectionStates();

    int getNumTargets() const noexcept { return targets.size(); }
    TargetDataBase* getTarget(int index) const noexcept { return targets[index]; }

private:
    struct Wrapper;

    /** One source: its modulator and the cable its values go to. */
    struct SourceData : public ControlledObject
    {
        explicit SourceData(MainController* mc) : ControlledObject(mc) {}

        scriptnode::routing::GlobalRoutingManager::Ptr routingManager;
        scriptnode::routing::GlobalRoutingManager::Cable::Ptr cable;
        juce::WeakReference<ScriptModulationMatrix> matrix;
        juce::WeakReference<Processor> modulator;

        juce::String getId() const;
    };

    bool checkDeclaration() const;
    void addTarget(std::unique_ptr<TargetDataBase> t, const juce::var& targetData);
    bool performOrApply(MatrixUndoAction* action);
    void callConnectionCallback(const juce::String& sourceId, const juce::String& targetId, int event);
    SourceData* findSource(const juce::String& sourceId) const;

    juce::UndoManager* undoManager = nullptr;
    bool restoring = false;
    LambdaBroadcaster<juce::String, juce::String, int> connectionBroadcaster;
    WeakCallbackHolder connectionCallback;
    WeakCallbackHolder editCallback;
    juce::OwnedArray<TargetDataBase> targets;
    juce::OwnedArray<SourceData> sources;
    std::array<int, 3> numModulationSlots { { 0, 0, 0 } };
    juce::WeakReference<Processor> container;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ScriptModulationMatrix)
    JUCE_DECLARE_NON_COPYABLE(ScriptModulationMatrix)
};
} // namespace ScriptingObjects
} // namespace mivo
