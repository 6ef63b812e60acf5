#pragma once

#include "scripting/objects/MatrixTargetDataBase.h"

#include <array>

namespace mivo
{
class GlobalModulator;
class Modulation;
class ModulatorChain;
} // namespace mivo

namespace mivo::ScriptingObjects
{
/** A target that modulates one modulation chain of a module: at declaration it places a fixed
    number of global modulator receivers ("slots") per modulator kind into the chain, and a
    connection points a free slot of the source's kind at the source. Intensity, value mode and
    inversion are settings of that receiver. A filter's frequency chain also gets an additive
    receiver per slot in the filter's bipolar frequency chain; the value mode decides which of
    the two carries the connection. Optionally a constant modulator lets the knob scale the chain.

    The receivers are modules of the tree and stay there when the target goes.
*/
class ScriptModulationMatrix::ModulatorTargetData : public TargetDataBase
{
public:
    enum Kind
    {
        VoiceStartKind = 0,
        TimeVariantKind,
        EnvelopeKind,
        numKinds
    };

    /** The chain mode of a filter's frequency chain (the others are the modulation modes). */
    static constexpr int filterFrequencyMode = 4;

    explicit ModulatorTargetData(ScriptModulationMatrix& m);
    ~ModulatorTargetData() override;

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

    int getChainMode() const noexcept { return chainMode; }
    int getNumSlots(int kind) const { return slotModulators[(size_t) kind].size(); }
    Modulator* getSlotModulator(int kind, int slot) const;
    Modulator* getAddModulator(int kind, int slot) const;
    Modulator* getUIModulator() const;

    /** The popup's value setter. */
    void setBaseValue(double knobValue);

    /** The kind of modulator a source is, -1 for none. */
    static int getKindOf(const Processor* source);

private:
    using Visitor = std::function<bool(Modulator* receiver)>;

    /** Visits the active receivers of the source's kind (all kinds without a source) until the
        visitor says true; answers whether it did. */
    bool forEachModulator(const Processor* source, const Visitor& f) const;
    bool isAddModulator(const Modulator* receiver) const;
    Modulator* findConnected(const Processor* source) const;
    float getDisplayedIntensity(Modulator* receiver) const;
    juce::String getModeNameOf(Modulator* receiver) const;
    ModulatorChain* getChain() const;
    Modulator* getOrCreate(Processor* chain, const juce::Identifier& type, const juce::String& name);
    juce::String getConnectionText(const juce::String& sourceId) const;

    static GlobalModulator* asReceiver(Modulator* m);
    static Modulation* asModulation(Modulator* m);
    static bool isFree(Modulator* receiver);
    static bool isConnectedTo(Modulator* receiver, const Processor* source);

    juce::WeakReference<Processor> uiModulator;
    int chainMode = 5;
    std::array<juce::Array<juce::WeakReference<Processor>>, numKinds> slotModulators;
    std::array<juce::Array<int>, numKinds> addModes;
    std::array<juce::Array<juce::WeakReference<Processor>>, numKinds> addModulators;
};
} // namespace mivo::ScriptingObjects
