#pragma once

#include "scripting/objects/MatrixTargetDataBase.h"
#include "scripting/objects/ParameterTargetCable.h"

#include <atomic>

namespace mivo::ScriptingObjects
{
/** A target that drives one module parameter: each connection is a target of its source's
    cable, and every change mixes the knob's normalised value with the connections in their
    order (scale, add or add bipolar), maps the result through the knob's range and writes the
    parameter.

    The connection list is shared with the audio thread, which mixes on every cable value: it is
    guarded by a spin lock that the audio thread only tries. A mix that finds the lock taken
    leaves a note, and whoever holds the lock mixes again before it leaves. Connections leave
    their cable before the list lets them go.
*/
class ScriptModulationMatrix::ParameterTargetData : public TargetDataBase
{
public:
    explicit ParameterTargetData(ScriptModulationMatrix& m);
    ~ParameterTargetData() override;

    float getDisplayValue() const override;
    bool initFromJSON(const juce::var& declaration) override;
    ModulationPopupData::Ptr createPopupData() override;

    bool canConnect(const juce::String& sourceId) const override;
    bool setConnection(const juce::String& sourceId, bool connect) override;
    bool setIntensity(const juce::String& sourceId, float value) override;
    juce::var getIntensitySliderData(const juce::String& sourceId) const override;
    juce::var getValueModeData(const juce::String& sourceId) const override;
    bool setValueMode(const juce::String& sourceId, int mode) override;
    void clearConnections() override;
    bool checkConnection(int sourceIndex, bool connected) const override;
    bool updateConnectionState(const juce::String& sourceId) override;
    bool restoreConnection(const juce::var& connectionObject) override;
    juce::var getConnectionList() const override;

    /** Mixes and writes the parameter when the result changed. Any thread; never blocks. The
        knob is asked to repaint only when asked for (not from the audio thread: the display
        timer catches those changes). */
    void updateValue(bool repaint);

    /** The popup's value setter: the knob's value in its own range. */
    void setBaseValue(double knobValue);

    int getParameterIndex() const noexcept { return index; }
    int getDefaultValueMode() const noexcept { return defaultValueMode; }
    int getNumConnections() const;

private:
    /** Runs f under listLock (spinning: never on the audio thread); a mix the audio thread
        could not make meanwhile is made once the lock is free. */
    template <typename F>
    auto withList(F&& f) const
    {
        struct Flush
        {
            const ParameterTargetData& t;
            ~Flush()
            {
                if (t.updatePending.load())
                    const_cast<ParameterTargetData&>(t).updateValue(false);
            }
        } flush { *this };

        const juce::SpinLock::ScopedLockType sl(listLock);
        return f();
    }

    /** The connection from that source, or null; under listLock. */
    ParameterTargetCable* findUnlocked(const juce::String& sourceId) const;
    ParameterTargetCable::Ptr find(const juce::String& sourceId) const;
    int getEffectiveMode(const ParameterTargetCable& c) const noexcept;
    /** The mix under listLock; true when the parameter was written. */
    bool mixAndWrite();

    int defaultValueMode = Scale;
    juce::ReferenceCountedArray<ParameterTargetCable> cables;
    float lastSentValue = 0.0f;

    std::atomic<double> normalisedBase { 0.0 };
    mutable juce::SpinLock listLock;
    mutable std::atomic<bool> updatePending { false };
};
} // namespace mivo::ScriptingObjects
