#pragma once

#include "toolkit/ReadWriteSpinLock.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <utility>
#include <vector>

namespace mivo
{
class Processor;
class CustomAutomationAccess;
class MacroControlBroadcaster;

/** The macro settings the controller keeps for the chain whose macros are in use. */
struct MacroManager
{
    bool oneConnectionPerMacro = false;
    std::array<int, 8> macroControllerNumbers { { -1, -1, -1, -1, -1, -1, -1, -1 } };
    /** The first broadcaster made with these settings (the root chain) registers itself here
        and leaves when it goes. */
    MacroControlBroadcaster* macroChain = nullptr;
    bool macrosInUserPresets = false;
    CustomAutomationAccess* customAutomation = nullptr;
    /** The macro that the next touched widget connects to (-1: none). The interface sets it;
        the widgets read it on the message thread. */
    std::atomic<int> macroLearnIndex { -1 };
    /** Set once the interface has named its macros: only then do widget menus offer them. */
    std::atomic<bool> macrosNamed { false };
};

/** Eight macro controls of the root chain, each driving any number of module attributes or
    custom automation slots.

    macroLock guards the macros and their connection lists: every structural change takes the
    write side, so the audio thread, which applies values under a non-blocking read, never walks
    a list that is being changed (it skips the value instead).
*/
class MacroControlBroadcaster
{
public:
    static constexpr int numMacros = 8;

    class MacroConnectionListener
    {
    public:
        virtual ~MacroConnectionListener() { masterReference.clear(); }
        virtual void onMacroConnectionChanged(int macroIndex, Processor* processor, int parameterIndex, bool added) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE(MacroConnectionListener)
    };

    class MacroControlledParameterData
    {
    public:
        MacroControlledParameterData(MacroControlBroadcaster& parent, Processor* p, const juce::String& processorId,
                                     int parameterIndex, const juce::String& parameterName,
                                     juce::NormalisableRange<double> range, bool readOnly, bool customAutomation);

        Processor* getProcessor() const;
        const juce::String& getProcessorId() const noexcept { return processorId; }
        int getParameterIndex() const noexcept { return parameterIndex; }
        const juce::String& getParameterName() const noexcept { return parameterName; }
        juce::NormalisableRange<double> getParameterRange() const { return parameterRange; }
        juce::NormalisableRange<double> getTotalRange() const { return totalRange; }
        void setRangeStart(double v) { parameterRange.start = v; }
        void setRangeEnd(double v) { parameterRange.end = v; }
        bool isInverted() const noexcept { return inverted; }
        void setInverted(bool shouldBeInverted) noexcept { inverted = shouldBeInverted; }
        bool isReadOnly() const noexcept { return readOnly; }
        bool isCustomAutomation() const noexcept { return customAutomation; }
        void setIsCustomAutomation(bool isCustom) noexcept { customAutomation = isCustom; }

        float getParameterValue(double normalizedMacroValue) const;
        bool matchesCustomAutomation(const juce::Identifier& id) const;
        void applyNormalizedValue(double normalizedMacroValue);

    private:
        friend class MacroControlBroadcaster;

        MacroControlBroadcaster& parent;
        juce::String processorId;
        int parameterIndex;
        juce::String parameterName;
        juce::WeakReference<Processor> processor;
        juce::NormalisableRange<double> totalRange, parameterRange;
        bool inverted = false;
        bool readOnly;
        bool customAutomation;
    };

    class MacroControlData
    {
    public:
        MacroControlData(MacroControlBroadcaster& parent, int index);
        virtual ~MacroControlData() = default;

        /** Applies the value (0..127) to every connection. On the audio thread the value is
            skipped while the connections are being changed. */
        void setValue(float value);
        float getValue() const noexcept { return currentValue.load(); }
        juce::String getMacroName() const { return macroName; }
        void setMacroName(const juce::String& name) { macroName = name; }
        int getMidiController() const noexcept { return midiController; }
        void setMidiController(int number) noexcept { midiController = number; }
        int getMacroIndex() const noexcept { return macroIndex; }

        void addParameter(Processor* p, int parameterIndex, const juce::String& parameterName,
                          juce::NormalisableRange<double> range, bool readOnly, bool customAutomation,
                          juce::NotificationType n);
        void removeParameter(int index, juce::NotificationType n);
        void removeParameter(const juce::String& parameterName, Processor* p, juce::NotificationType n);
        void removeAllParametersWithProcessor(Processor* p);

        int getNumParameters() const;
        MacroControlledParameterData* getParameter(int index) const;
        MacroControlledParameterData* getParameterWithProcessorAndIndex(Processor* p, int parameterIndex) const;
        bool isConnected(Processor* p, int parameterIndex) const;
        bool isDanglingParameter(int index) const;

    private:
        friend class MacroControlBroadcaster;

        void applyValueUnlocked(float value);

        MacroControlBroadcaster& parent;
        const int macroIndex;
        juce::String macroName;
        std::atomic<float> currentValue { 0.0f };
        int midiController = -1;
        juce::OwnedArray<MacroControlledParameterData> parameters;
    };

    /** owner: the chain that holds the macros; manager: the controller's macro settings (may be null). */
    MacroControlBroadcaster(Processor& owner, MacroManager* manager = nullptr);
    virtual ~MacroControlBroadcaster();

    MacroControlData* getMacroControlData(int index) const;
    void setMacroValue(int index, float value, juce::NotificationType n);
    void connectParameter(int macroIndex, const juce::String& processorId, int parameterIndex,
                          const juce::String& parameterName, juce::NormalisableRange<double> range);
    int getMacroIndexFor(Processor* p, int parameterIndex) const;
    int getMacroIndexForCustomAutomation(const juce::Identifier& id) const;

    void addMacroConnectionListener(MacroConnectionListener* l);
    void removeMacroConnectionListener(MacroConnectionListener* l);
    void sendConnectionChange(int macroIndex, Processor* p, int parameterIndex, bool added, juce::NotificationType n);
    void sendConnectionChangeForAll(bool added);

    void resetMacro(int index);
    void resetAllMacros();
    void saveMacrosToValueTree(juce::ValueTree& parent) const;
    void loadMacrosFromValueTree(const juce::ValueTree& parent, bool loadValuesAgain);
    void loadMacroValuesFromValueTree(const juce::ValueTree& parent);

    /** Removes the connections of a module that is being destroyed from all macros. */
    void removeAllConnectionsTo(Processor* p);

    ReadWriteSpinLock& getMacroLock() noexcept { return macroLock; }

private:
    Processor* findProcessor(const juce::String& id) const;
    CustomAutomationAccess* getCustomAutomation() const { return manager != nullptr ? manager->customAutomation : nullptr; }
    void tellListeners(int macroIndex, Processor* p, int parameterIndex, bool added);
    template <typename Element>
    MacroControlData* createFrom(int index, const Element& e);

    template <typename Element>
    void loadMacroValuesFrom(const Element& macros);

    mutable ReadWriteSpinLock macroLock;
    /** Each listener with its address, compared without following the reference; a view's
        widgets are taken out in the reverse order they came in, so removal looks from the end. */
    std::vector<std::pair<MacroConnectionListener*, juce::WeakReference<MacroConnectionListener>>> connectionListeners;
    juce::OwnedArray<MacroControlData> macroControls;
    Processor& owner;
    MacroManager* manager;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MacroControlBroadcaster)
    JUCE_DECLARE_NON_COPYABLE(MacroControlBroadcaster)
};
} // namespace mivo
