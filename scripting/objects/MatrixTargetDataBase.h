#pragma once

#include "dsp_network/core/ParameterRange.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/objects/ScriptModulationMatrix.h"
#include "toolkit/notifications/PooledUIUpdater.h"
#include "scripting/objects/ModulationPopupData.h"

namespace mivo::ScriptingObjects
{
/** One knob of the interface that the matrix may modulate, bound to a destination in the module
    tree. The base reads "ID", "Target" and "Component", takes the value range from the knob,
    refreshes the knob while connected and gives it the description its modulation menu reads.
    The kinds own their connections and say what a connection does.

    Declared on the scripting thread at onInit; display and popup callbacks on the message thread.
*/
class ScriptModulationMatrix::TargetDataBase : public PooledUIUpdater::SimpleTimer
{
public:
    explicit TargetDataBase(ScriptModulationMatrix& m);
    ~TargetDataBase() override;

    /** Repaints the knob when its display value changed. */
    void timerCallback() override;

    /** The modulated value as a normalised 0..1 position of the knob. */
    virtual float getDisplayValue() const = 0;

    /** Reads the declaration; false (after forming the error) when it does not fit. */
    virtual bool initFromJSON(const juce::var& declaration);

    /** The knob's menu description; each kind adds its value setter. */
    virtual ModulationPopupData::Ptr createPopupData();

    virtual bool canConnect(const juce::String& sourceId) const = 0;
    virtual bool setConnection(const juce::String& sourceId, bool connect) = 0;
    virtual bool setIntensity(const juce::String& sourceId, float value) = 0;
    virtual juce::var getIntensitySliderData(const juce::String& sourceId) const = 0;
    virtual juce::var getValueModeData(const juce::String& sourceId) const = 0;
    virtual bool setValueMode(const juce::String& sourceId, int mode) = 0;
    virtual void clearConnections() = 0;
    /** With connected true: is the matrix's source at that index connected; else could it be. */
    virtual bool checkConnection(int sourceIndex, bool connected) const = 0;
    virtual bool updateConnectionState(const juce::String& sourceId) = 0;
    virtual bool restoreConnection(const juce::var& connectionObject) = 0;
    virtual juce::var getConnectionList() const = 0;

    const juce::String& getTargetId() const noexcept { return targetId; }
    const juce::String& getComponentId() const noexcept { return componentId; }
    Processor* getTargetProcessor() const { return targetProcessor.get(); }
    const scriptnode::ParameterRange& getRange() const noexcept { return range; }
    ScriptModulationMatrix* getMatrix() const { return matrix.get(); }

    /** A knob's range: min and max, a skew only for a mid point strictly inside the range, the
        step size, and steps of 1 for a combo box. */
    static scriptnode::ParameterRange createRangeForComponent(const ScriptingApi::Content::ScriptComponent& c);

protected:
    ScriptingApi::Content::ScriptComponent* getComponent() const;
    void requestRepaint() const;

    /** Forms "JSON must have property <key>" when the key is missing. */
    static bool hasRequiredProperty(const juce::var& declaration, const juce::Identifier& key);
    /** Forms "<key> does not exist". */
    static bool failWithMissing(const juce::String& key);

    /** A connection object of this target. */
    juce::var createConnectionObject(const juce::String& sourceId, const juce::String& modeName, const juce::var& intensity,
                                     const juce::var& inverted) const;

    juce::WeakReference<Processor> targetProcessor;
    int index = -1;
    juce::String targetId;
    juce::WeakReference<ScriptModulationMatrix> matrix;
    juce::String componentId;
    juce::var component;
    float lastDisplayValue = 0.0f;
    float baseValue = 0.0f;
    scriptnode::ParameterRange range { 0.0, 1.0, 0.0, 1.0, false };

    JUCE_DECLARE_WEAK_REFERENCEABLE(TargetDataBase)
    JUCE_DECLARE_NON_COPYABLE(TargetDataBase)
};
} // namespace mivo::ScriptingObjects
