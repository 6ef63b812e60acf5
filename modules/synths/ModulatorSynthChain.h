#pragma once

#include "controller/automation/MacroControlBroadcaster.h"
#include "modules/core/Chain.h"
#include "modules/core/FactoryType.h"
#include "modules/synths/ModulatorSynth.h"
#include "modules/synths/UniformVoiceHandler.h"
#include "toolkit/identifiers/StaticIdentifier.h"

#include <array>
#include <atomic>
#include <memory>

namespace mivo
{
class MivoEventBuffer;

/** A sound generator that holds other sound generators and renders them into its own buffer,
    where its effects, gain and balance apply. The root of the module tree is one; so are the
    nested containers. Each has the eight macro controls; the root chain's are the ones in use. */
class ModulatorSynthChain : public ModulatorSynth,
                            public Chain,
                            public MacroControlBroadcaster
{
public:
    /** Owns the child sound generators. */
    class ModulatorSynthChainHandler : public Chain::Handler
    {
    public:
        explicit ModulatorSynthChainHandler(ModulatorSynthChain* c) : chain(c) {}

        void add(Processor* newProcessor, Processor* siblingToInsertBefore) override;
        void remove(Processor* processor, bool deleteProcessor = true) override;
        Processor* getProcessor(int index) override { return chain->synths[index]; }
        const Processor* getProcessor(int index) const override { return chain->synths[index]; }
        int getNumProcessors() const override { return chain->synths.size(); }
        void moveProcessor(Processor* p, int delta) override;
        void clear() override;

    private:
        ModulatorSynthChain* chain;
    };

    ModulatorSynthChain(MainController* mc, const juce::String& processorId, int numVoices = maxVoiceLimit);
    ~ModulatorSynthChain() override;

    juce::Identifier getType() const override { return MIVO_STATIC_ID("SynthChain"); }
    juce::String getName() const override { return "Container"; }
    void addDefaultProcessorsWhenEmpty() override {}

    Processor* getChildProcessor(int index) override;
    const Processor* getChildProcessor(int index) const override;
    int getNumChildProcessors() const override { return numInternalChains + synths.size(); }

    Processor* getParentProcessor() override { return getParentProcessorLink(); }
    const Processor* getParentProcessor() const override { return getParentProcessorLink(); }
    Chain::Handler* getHandler() override { return &handler; }
    const Chain::Handler* getHandler() const override { return &handler; }

    /** Adds the chain's output for this block to the buffer; events are time-sorted and
        relative to the block start. */
    void renderNextBlock(juce::AudioBuffer<float>& buffer, const MivoEventBuffer& events) override;

    /** True while any child voice sounds or an effect tail still rings. */
    bool areVoicesActive() const override;

    /** Starts the kill fade of every voice of every child; effect tails ring on. */
    void killAllVoices() override;

    /** Stops every voice of every child at once and clears the effect tails. */
    void resetAllVoices() override;

    void prepareToPlay(double sampleRate, int samplesPerBlock) override;

    int getNumActiveVoices() const override;

    virtual int getNumOutputChannels() const { return juce::jmax(2, getMatrix().getNumSourceChannels()); }

    /** Removes the held generators, resets the eight macros and announces the cleared tree. */
    void clear();

    /** Set once the chain is built and may be rendered. */
    bool isReadyToProcess() const noexcept { return readyFlag.load(); }
    void setReadyToProcess(bool ready) noexcept { readyFlag.store(ready); }

    /** MIDI channel filter: channels 1..16 in slots 0..15, then the all-channels flag. */
    std::array<bool, 17>& getActiveChannelData() noexcept { return activeChannels; }
    bool isChannelEnabled(int midiChannel) const noexcept;

    /** One switch of the filter (0..15 channels 1..16, 16 all channels), read and written
        atomically: the message thread's panels write what the audio thread reads. Other
        indices read false and change nothing. */
    bool getChannelSwitch(int index) const noexcept;
    void setChannelSwitch(int index, bool shouldBeOn) noexcept;

    ModulatorSynth* getSynth(int index) const noexcept { return synths[index]; }
    int getNumSynths() const noexcept { return synths.size(); }

    /** The interface values of the plug-in state: an "InterfaceData" child of parent with one
        "Content" tree (with its "Processor") per interface processor of the MIDI chain. */
    void saveInterfaceData(juce::ValueTree& parent);

    /** Restores each interface processor from the child naming it, with its control callbacks. */
    void restoreInterfaceData(const juce::ValueTree& interfaceData);

    /** Installs a voice handler shared by the generators of this container, under the audio lock:
        the external one when given, else a new one of the chain's own; false removes it. */
    void setUseUniformVoiceHandler(bool shouldUse, UniformVoiceHandler* externalHandler = nullptr);

    /** The installed handler, or null. Read on the audio thread. */
    UniformVoiceHandler* getUniformVoiceHandler() const noexcept { return uniformVoiceHandler; }

protected:
    /** Lets a subclass (a group) add its own checks for the generators it holds. */
    virtual void synthAdded(ModulatorSynth*) {}

    /** Called under the audio lock while a generator leaves the chain. */
    virtual void synthRemoved(ModulatorSynth*) {}

    /** Called under the audio lock once a generator has joined the chain, and after the chain
        prepared its generators (off the audio thread). */
    virtual void synthJoined() {}

private:
    void filterEvents(const MivoEventBuffer& events);

    juce::Array<ModulatorSynth*> synths;
    ModulatorSynthChainHandler handler;
    std::unique_ptr<NoMidiInputConstrainer> constrainer;
    std::array<bool, 17> activeChannels {};
    // Made by the first prepare: only a prepared chain renders.
    std::unique_ptr<MivoEventBuffer> filteredEvents;
    std::atomic<bool> readyFlag { false };
    UniformVoiceHandler* uniformVoiceHandler = nullptr;
    std::unique_ptr<UniformVoiceHandler> ownedVoiceHandler;
};

/** A container of generators that plays them as one instrument: each note starts a group voice,
    which starts a voice of every child generator and renders those voices into its own buffer.
    The group's gain and pitch modulation apply on top of the children's (the pitch reaches each
    child voice's pitch values, the gain the summed group voice), then the group's voice effects,
    kill fade and master effects. The children hold no containers and only polyphonic effects;
    their MIDI processors and master stage do not run inside a group. */
class ModulatorSynthGroup : public ModulatorSynthChain
{
public:
    /** Applies to every note: the children decide what plays. */
    class GroupSound : public ModulatorSynthSound
    {
    public:
        bool appliesToNote(int) override { return true; }
    };

    /** Renders the child voices it started for its note. */
    class GroupVoice : public ModulatorSynthVoice
    {
    public:
        explicit GroupVoice(ModulatorSynthGroup* owner);

        void startNote(int midiNoteNumber, float velocity, ModulatorSynthSound* sound, int pitchWheel) override;
        void stopNote(float velocity, bool allowTailOff) override;
        void resetVoice() override;
        void calculateBlock(int startSample, int numSamples) override;

        /** Ends with its last child voice; with gain envelopes in the group also when they end. */
        void checkRelease() override;

        /** Drops the voices of a child generator that leaves the group. */
        void forgetSynth(ModulatorSynth* s);

        /** Room for every voice the children have, so starting a note never allocates. */
        void reserveChildVoices(int numVoices);

        /** The child voices that still play this voice's note. */
        int getNumChildVoices() const;
        ModulatorSynthVoice* getChildVoice(int index) const;

    private:
        struct ChildVoice
        {
            ModulatorSynth* synth = nullptr;
            ModulatorSynthVoice* voice = nullptr;
            int64_t startOrder = 0;

            // A child voice may have been taken over for another note since it started here.
            bool isLive() const noexcept { return voice->isActive() && voice->getStartOrder() == startOrder; }
        };

        ModulatorSynthGroup& group;
        juce::Array<ChildVoice> childVoices;
        juce::Array<ModulatorSynthVoice*> started;
    };

    ModulatorSynthGroup(MainController* mc, const juce::String& id, int numVoices);
    ~ModulatorSynthGroup() override;

    juce::Identifier getType() const override { return MIVO_STATIC_ID("SynthGroup"); }
    juce::String getName() const override { return "Syntesizer Group"; }

    void renderNextBlock(juce::AudioBuffer<float>& buffer, const MivoEventBuffer& events) override;
    void renderVoices(int startSample, int numSamples) override;
    void handleMivoEvent(const MivoEvent& e) override;

    /** Drops the group voices' references to the voices of a child (it leaves the group or
        deletes its voices). Called where the child's voices may not render. */
    void forgetChildVoices(ModulatorSynth* child);

    bool areVoicesActive() const override { return ModulatorSynth::areVoicesActive(); }
    void killAllVoices() override { ModulatorSynth::killAllVoices(); }
    void resetAllVoices() override;
    int getNumActiveVoices() const override { return ModulatorSynth::getNumActiveVoices(); }

protected:
    void synthAdded(ModulatorSynth* s) override;
    void synthRemoved(ModulatorSynth* s) override;
    void synthJoined() override;

private:
    std::unique_ptr<SynthGroupFXConstrainer> fxConstrainer;
};

} // namespace mivo
