#pragma once

#include "modules/core/Chain.h"
#include "modules/modulators/Modulators.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace mivo
{
class ScopedEngineLock;

/** The modulators of one modulation target (a generator's gain, an effect's parameter, ...):
    voice-start values, envelopes and time-variant streams combined by the chain's mode. */
class ModulatorChain : public Modulator,
                       public Modulation,
                       public Chain
{
public:
    /** Holds the modulators of the chain, sorted by kind, plus the active (not bypassed) ones. */
    class ModulatorChainHandler : public Chain::Handler,
                                  public Processor::BypassListener
    {
    public:
        explicit ModulatorChainHandler(ModulatorChain* c) : chain(c) {}
        ~ModulatorChainHandler() override;

        void add(Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove(Processor* processor, bool deleteProcessor = true) override;
        Processor* getProcessor(int index) override { return allModulators[index]; }
        const Processor* getProcessor(int index) const override { return allModulators[index]; }
        int getNumProcessors() const override { return allModulators.size(); }
        void clear() override;

        void bypassStateChanged(Processor* p, bool isBypassed) override;

        juce::Array<VoiceStartModulator*> activeVoiceStartList;
        juce::Array<EnvelopeModulator*> activeEnvelopes;
        juce::Array<TimeVariantModulator*> activeTimeVariants;
        juce::Array<Modulator*> allModulators;

    private:
        void updateActiveLists();

        /** The audio lock while the chain is on air; nothing otherwise. */
        std::unique_ptr<ScopedEngineLock> lockWhileOnAir() const;

        ModulatorChain* chain;
    };

    /** One modulation chain of a module with its value buffers. */
    /** What a module's chain offers: every modulator kind, voice-start modulators only, or
        time-variant modulators only (from a factory owned by the parent module). */
    enum class ChainType
    {
        Normal,
        VoiceStartOnly,
        TimeVariantOnly
    };

    class BufferedChain
    {
    public:
        BufferedChain(Processor* parent, const juce::String& id, ChainType type, Modulation::Mode m);
        ~BufferedChain();

        /** At least 3 × blockSize + 48 floats in three 16-byte aligned areas. */
        void prepareToPlay(double sampleRate, int blockSize);

        void startVoice(int voiceIndex, const MivoEvent& noteOn);
        void stopVoice(int voiceIndex);
        void resetVoice(int voiceIndex);

        /** The time-variant values of the range, shared by every voice. */
        void calculateMonophonicValues(int startSample, int numSamples);

        /** The voice's values of the range: numSamples / 8 values from index startSample / 8 (or,
            expanded, one per sample from startSample); the pointer stays null when they are
            constant within 0.001, and the constant value holds them. */
        void calculateVoiceValues(int voiceIndex, int startSample, int numSamples);

        /** Multiplies the values of the last voice calculation (an audio-rate chain) by other
            modulation: per-sample values from the range start, or null and a constant. */
        void multiplyVoiceValues(const float* values, float constant, int startSample, int numSamples);

        /** The values of the last calculation from the range start, or null (use getConstantValue). */
        const float* getValuesFrom(int startSample) const noexcept
        {
            if (currentVoiceValues == nullptr)
                return nullptr;

            return options.expandToAudioRate ? currentVoiceValues + startSample : currentVoiceValues + startSample / 8;
        }
        float* getWritableVoiceValues() noexcept { return currentVoiceValues; }
        float getConstantValue() const noexcept { return currentConstantValue; }

        /** The voice-start value of the voice (the neutral value without voice-start modulators). */
        float getConstantVoiceValue(int voiceIndex) const noexcept;
        float getLastVoiceValue(int voiceIndex) const noexcept;

        /** The monophonic values of the last calculation, or null when there are none. */
        const float* getMonophonicValues() const noexcept { return monoValuesUsed ? monoValues : nullptr; }
        float getMonophonicConstant() const noexcept { return monoConstant; }

        /** Expands control-rate values to per-sample ramps of 8 samples. */
        static void expand(const float* controlValues, float previousValue, float* destination, int numControlValues);

        ModulatorChain* getChain() noexcept { return chain.get(); }
        const ModulatorChain* getChain() const noexcept { return chain.get(); }

        struct Options
        {
            bool expandToAudioRate = false;
            bool includeMonophonicValues = true;
        } options;

        Processor* getParent() const noexcept { return parent; }

    private:
        Processor* parent;
        std::unique_ptr<ModulatorChain> chain;
        juce::HeapBlock<float> memory;
        size_t allocatedFloats = 0;
        float* voiceValues = nullptr;
        float* monoValues = nullptr;
        float* scratch = nullptr;
        float* currentVoiceValues = nullptr;
        int currentStart = 0;
        float currentConstantValue = 1.0f;
        float monoConstant = 1.0f;
        bool monoValuesUsed = false;
        /** Makes the per-voice lists (neutral values, every voice fresh) unless they exist. */
        void ensureVoiceStates();

        // The voice-start value, the last value and a fresh-start flag (1 or 0) of every voice;
        // a one-voice chain (every effect's) keeps them here instead of in an allocation. A
        // polyphonic chain makes them when it is prepared: many chains never play a voice, and
        // until then every voice reads as neutral.
        std::vector<float> voiceState;
        float singleVoiceState[3] = {};
        float* constantVoiceValues = nullptr;
        float* lastVoiceValues = nullptr;
        float* freshVoice = nullptr;
        int numVoiceStates = 0;
        const int numVoices;

        JUCE_DECLARE_NON_COPYABLE(BufferedChain)
    };

    /** The modulation chains of a module: registered in its constructor, created by finalise(). */
    class Collection : public UnmadeChildren
    {
    public:
        using Type = ChainType;

        struct ConstructionData
        {
            Processor* parent = nullptr;
            juce::String id;
            Type type = Type::Normal;
            Modulation::Mode mode = Modulation::GainMode;
        };

        Collection() = default;
        ~Collection() override;

        void addChainRecord(const ConstructionData& d) { records.push_back(d); }

        /** Room for the records a module is about to add (a module that knows how many). */
        void reserveRecords(size_t numRecords) { records.reserve(numRecords); }

        /** One chain per record, in order. With leaveUnmade, a chain is made only when something
            asks for it by getOrMake (a module with many chains that mostly stay empty); until
            then it is listed, named and exported as an empty chain and the audio path skips it. */
        void finalise(bool leaveUnmade = false);
        bool isFinalised() const noexcept { return finalised; }
        void clear();

        int size() const noexcept { return numSlots; }

        /** The chain when it is made, or null: safe on the audio thread. */
        BufferedChain* operator[](int index) const noexcept;
        ModulatorChain* getChain(int index) const noexcept;

        /** The chain, made now when it was left unmade (prepared when its module is, and on air
            when the module is): never on the audio thread. Null for no such chain. */
        BufferedChain* getOrMake(int index) const;
        ModulatorChain* getOrMakeChain(int index) const;

        /** The chain's mode, kept for an unmade chain until it is made. */
        void setMode(int index, Modulation::Mode m);

        const juce::String* getUnmadeId(int index) const noexcept override;
        Processor* getStandIn() const override;
        void setConstrainerForUnmade(BaseConstrainer* c) override;
        bool leavesChainsUnmade() const noexcept { return leaveUnmade; }

        void prepareToPlay(double sampleRate, int blockSize);
        void startVoice(int voiceIndex, const MivoEvent& noteOn);
        void stopVoice(int voiceIndex);
        void resetVoice(int voiceIndex);
        void handleMivoEvent(const MivoEvent& e);
        void calculateMonophonicValues(int startSample, int numSamples);

    private:
        template <typename F>
        void forEachMade(F&& f) const
        {
            for (int i = 0; i < numSlots; ++i)
                if (auto* c = slots[(size_t) i].load(std::memory_order_acquire))
                    f(*c);
        }

        // Kept while chains may still be made: their ids, kinds and first modes.
        std::vector<ConstructionData> records;
        std::vector<Modulation::Mode> unmadeModes;
        std::unique_ptr<std::atomic<BufferedChain*>[]> slots;
        int numSlots = 0;
        BaseConstrainer* unmadeConstrainer = nullptr;
        bool hasUnmadeConstrainer = false;
        bool finalised = false;
        bool leaveUnmade = false;
        // Makers and prepare take turns; the audio thread only reads the slots.
        mutable std::mutex makeLock;

        JUCE_DECLARE_NON_COPYABLE(Collection)
    };

    ModulatorChain(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m, Processor* parent,
                   bool voiceStartOnly = false);

    /** With the factory it offers from the start (owned), instead of the default one of its kind. */
    ModulatorChain(MainController* mc, const juce::String& id, int numVoices, Modulation::Mode m, Processor* parent,
                   bool voiceStartOnly, FactoryType* factory);
    ~ModulatorChain() override;

    juce::Identifier getType() const override { return MIVO_STATIC_ID("ModulatorChain"); }
    juce::String getName() const override { return getId(); }
    juce::String getDescription() const override { return "Modulator chain"; }
    float getAttribute(int) const override { return 0.0f; }
    void setInternalAttribute(int, float) override {}

    /** Its state written straight, without a tree (see Processor::writeProcessorState). */
    void writeExportedState(ValueTreeConverters::BinaryTreeWriter& writer) const override;

    Processor* getChildProcessor(int i) override { return handler.getProcessor(i); }
    const Processor* getChildProcessor(int i) const override { return handler.getProcessor(i); }
    int getNumChildProcessors() const override { return handler.getNumProcessors(); }

    Processor* getParentProcessor() override { return parent; }
    const Processor* getParentProcessor() const override { return parent; }
    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }
    ModulatorChainHandler& getModulatorHandler() noexcept { return handler; }

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;

    bool isActive() const noexcept { return ! isBypassed() && handler.getNumProcessors() > 0; }
    bool hasActiveVoiceStartMods() const noexcept { return ! isBypassed() && ! handler.activeVoiceStartList.isEmpty(); }
    bool hasActiveEnvelopes() const noexcept { return ! isBypassed() && ! handler.activeEnvelopes.isEmpty(); }
    bool hasActiveTimeVariantMods() const noexcept { return ! isBypassed() && ! handler.activeTimeVariants.isEmpty(); }
    bool isVoiceStartOnly() const noexcept { return voiceStartOnly; }

    /** Starts the voice's modulators; returns the combined voice-start value. */
    float startVoice(int voiceIndex, const MivoEvent& noteOn);
    void stopVoice(int voiceIndex);
    void resetVoice(int voiceIndex);

    /** Hands the event to every active modulator (the chain's own modulator hook). */
    void handleMivoEvent(const MivoEvent& e) override;

    /** True while any active envelope of the voice still plays. */
    bool isPlaying(int voiceIndex) const;

    int getLastStartedVoice() const noexcept { return lastStartedVoice; }

    /** The display value of the tracked voice (pan values mapped to 0..1). */
    void setDisplayValue(float v) noexcept;
    float getDisplayValue() const noexcept { return getOutputValue(); }

    std::function<juce::String(float)> valueToTextConverter;

    /** An empty chain standing for the unmade ones (see UnmadeChildren). */
    static ModulatorChain& getEmptyStandIn();

private:
    Processor* parent;
    const bool voiceStartOnly;
    int lastStartedVoice = -1;
    ModulatorChainHandler handler;
};
} // namespace mivo
