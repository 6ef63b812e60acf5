#pragma once

#include "scripting/dsp/DspFactory.h"
#include "scripting/interpreter/core/ScriptingObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace mivo
{
class DebugLogger;

/** One script DSP module as a script object ("DspModule").

    Created only through a library's createModule, which runs initialise() and throws what it
    throws. Every state change (parameters, bypass, preparation, creation and destruction) takes
    the instance's spin lock, so none interleaves with a block on the audio thread. Around the
    module the audio is sanitised (denormals, infinities and NaNs become 0), and a bypass change
    crossfades over the next block of an array of channels.

    Processing never allocates: channel pointers live on the stack, the dry buffer for the
    crossfade is sized by prepareToPlay, and buffer constants refer to the module's memory.
*/
class DspInstance : public ConstScriptingObject,
                    public AssignableObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DspInstance>;

    static constexpr int numConstantSlots = 60;

    /** The most channels one block may carry. */
    static constexpr int maxChannels = 16;

    /** The debug logger's locations of the checks around the module. */
    static constexpr int preLocation = 25;
    static constexpr int postLocation = 26;
    static constexpr int channelCountLocation = 21;

    DspInstance(DspFactory* library, const juce::String& moduleName);
    ~DspInstance() override;

    /** The processor that loaded the library, and through it the engine's debug logger. */
    void setProcessor(Processor* p);

    /** Kept only when every character is one of letters, digits and "_-:#@$%"; empty otherwise. */
    void setLogName(const juce::String& name);
    const juce::String& getLogName() const noexcept { return logName; }

    /** Creates the module through the library and publishes its constants; throws when the
        library did not load or does not offer the module. Runs once. */
    void initialise();

    //==============================================================================
    // The script functions.

    /** Processes a buffer (one channel) or an array of up to maxChannels buffers of one length in
        place. Throws before prepareToPlay, for arrays of anything but buffers, for buffers of
        different lengths, and for anything else. */
    void processBlock(const juce::var& data);

    /** Does nothing without a module, for a block size or a sample rate of 0 or less. */
    void prepareToPlay(double sampleRate, int blockSize);

    /** Passes only indexes the module has (0 ... getNumParameters() - 1) and finite values. */
    void setParameter(int index, double value);

    /** The module's value; an empty value without a module or for an index it does not have. */
    juce::var getParameter(int index) const;

    void setStringParameter(int index, const juce::String& text);
    juce::String getStringParameter(int index) const;

    bool isBypassed() const noexcept { return bypassed; }

    /** The next array block crossfades to the new state, also when the state does not change. */
    void setBypassed(bool shouldBeBypassed);

    juce::String getInfo() const;
    int getNumParameters() const;
    int getNumModuleConstants() const;

    /** The value of the published constant at that position; empty out of range, 0 without a module. */
    juce::var getConstantValue(int index) const;

    /** The name of the published constant at that position; empty out of range or without a module. */
    juce::String getConstantId(int index) const;

    //==============================================================================
    void assign(int index, juce::var newValue) override { setParameter(index, (double) newValue); }
    juce::var getAssignedValue(int index) const override { return getParameter(index); }
    int getCachedIndex(const juce::var& indexExpression) const override;

    juce::Identifier getObjectName() const override { return "DspModule"; }
    juce::String getValueText() const override { return "DSP object"; }

    bool isPrepared() const noexcept { return prepared; }
    bool hasModule() const noexcept { return module != nullptr; }
    bool isBypassChangePending() const noexcept { return bypassChangePending; }
    int getNumPublishedConstants() const noexcept { return numPublished; }

    const juce::String moduleName;

private:
    struct Wrapper;

    void publishConstants();
    juce::var readConstant(int moduleIndex);
    void process(float** channels, int numChannels, int numSamples);
    void crossfade(float** channels, int numChannels, int numSamples);
    void report(int location, float** channels, int numChannels, int numSamples);
    DebugLogger* getActiveLogger() const;

    DspBaseObject* module = nullptr;
    DspFactory::Ptr library;
    juce::WeakReference<Processor> processor;
    juce::SpinLock lock;
    juce::AudioBuffer<float> bypassBuffer;
    int moduleConstantIndexes[numConstantSlots] = {};
    int numPublished = 0;
    juce::String logName;
    bool bypassed = false;
    bool bypassChangePending = false;
    bool prepared = false;
};
} // namespace mivo
