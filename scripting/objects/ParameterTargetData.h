#pragma once

#include "scripting/objects/MatrixTargetDataBase.h"
#include "scripting/objects/ParameterTargetCable.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace mivo::ScriptingObjects
{
/** A target that drives one module parameter: each connection is a target of its source's
    cable, and every change mixes the knob's normalised value with the connections in their
    order (scale, add or add bipolar), maps the result through the knob's range and writes the
    parameter.

    The audio thread mixes on every cable value while scripts and popups change connections, so
    what the mix reads never moves: one slot of atomics per matrix source, made with the target,
    and a fixed array of the connected slots in connection order, which changes under a version
    count (odd while it changes). A mix that meets a change writes nothing: whoever changes the
    connections mixes again afterwards. A connection leaves its cable before it is let go.
*/
class ScriptModulationMatrix::ParameterTargetData : public TargetDataBase
{
public:
    /** The settings of one source's connection, read by the mix on any thread. */
    struct Slot
    {
        std::atomic<double> cableValue { 1.0 };
        std::atomic<double> intensity { 1.0 };
        std::atomic<int> valueMode { Default };
        std::atomic<int> effectiveMode { Scale }; // valueMode, or the target's mode for Default
        std::atomic<bool> inverted { false };
    };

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

    /** Mixes and writes the parameter when the result changed. Any thread; never blocks or
        allocates. The knob is asked to repaint only when asked for (not from the audio thread:
        the display timer catches those changes). */
    void updateValue(bool repaint);

    /** The popup's value setter: the knob's value in its own range. */
    void setBaseValue(double knobValue);

    int getParameterIndex() const noexcept { return index; }
    int getDefaultValueMode() const noexcept { return defaultValueMode; }
    int getNumConnections() const;
    /** The connection at that position (in the order they were made), or null. */
    ParameterTargetCable::Ptr getConnection(int index) const;
    Slot& getSlot(int slotIndex) const noexcept { return slots[(size_t) slotIndex]; }

private:
    /** The connection from that source, or null; under writeLock. */
    ParameterTargetCable* findUnlocked(const juce::String& sourceId) const;
    ParameterTargetCable::Ptr find(const juce::String& sourceId) const;
    /** Copies the connection order into the array the mix reads; under writeLock. */
    void publishOrderUnlocked();
    void setSlotMode(Slot& s, int mode) const noexcept;
    /** True when the mix saw no change of connections (and wrote when the result changed). */
    bool mixAndWrite();

    int defaultValueMode = Scale;
    const int numSlots;
    const std::unique_ptr<Slot[]> slots;
    const std::unique_ptr<std::atomic<int>[]> order;
    std::atomic<int> numConnections { 0 };
    std::atomic<juce::uint32> orderVersion { 0 };
    std::atomic<float> lastSentValue { 0.0f };
    std::atomic<double> normalisedBase { 0.0 };

    // What only the changing threads touch: the connections, in the order they were made.
    mutable std::mutex writeLock;
    juce::ReferenceCountedArray<ParameterTargetCable> cables;
};
} // namespace mivo::ScriptingObjects
