#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "toolkit/mixins/ObjectWithDefaultProperties.h"

#include <functional>
#include <vector>

namespace mivo
{
class JavascriptProcessor;

/** Host tempo and transport notifications; every hook is optional. The controller calls them
    from the audio thread and holds listeners by weak reference, skipping dead ones. */
class TempoListener
{
public:
    virtual ~TempoListener() { masterReference.clear(); }

    virtual void tempoChanged(double newTempo) {}
    virtual void onTransportChange(bool isPlaying, double ppqPosition) {}
    virtual void onResync(double ppqPosition) {}
    virtual void onBeatChange(int beatIndex, bool isNewBar) {}
    virtual void onGridChange(int gridIndex, juce::uint16 timestamp, bool firstGridEventInPlayback) {}
    virtual void onSignatureChange(int numerator, int denominator) {}

    /** The stored host tempo when it is above 0, else 120. */
    static double getCurrentTempo(double storedHostTempo) noexcept { return storedHostTempo > 0.0 ? storedHostTempo : 120.0; }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(TempoListener)
};

class WeakErrorHandler
{
public:
    virtual ~WeakErrorHandler() { masterReference.clear(); }
    virtual void reportError(const juce::String& message) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(WeakErrorHandler)
};

class RestorableObject
{
public:
    virtual ~RestorableObject() = default;
    virtual juce::ValueTree exportAsValueTree() const = 0;
    virtual void restoreFromValueTree(const juce::ValueTree& state) = 0;
};

class GlobalScriptCompileListener
{
public:
    virtual ~GlobalScriptCompileListener() { masterReference.clear(); }
    virtual void scriptWasCompiled(JavascriptProcessor* processor) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(GlobalScriptCompileListener)
};

class BufferPreviewListener
{
public:
    virtual ~BufferPreviewListener() { masterReference.clear(); }
    virtual void previewStateChanged(bool isPlaying, const juce::AudioSampleBuffer& previewBuffer) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(BufferPreviewListener)
};

/** Listener of the user-preset handler. */
class UserPresetListener
{
public:
    virtual ~UserPresetListener() { masterReference.clear(); }

    virtual void presetChanged(const juce::File& newPreset) = 0;
    virtual void presetSaved(const juce::File& presetFile) {}
    virtual void presetListUpdated() = 0;

    /** The tree to load; by default the given one. */
    virtual juce::ValueTree prePresetLoad(const juce::ValueTree& dataToLoad, const juce::File& presetFile) { return dataToLoad; }
    virtual void loadCustomValue(const juce::var& value) {}
    virtual juce::var saveCustomValue(const juce::String& name) { return {}; }

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(UserPresetListener)
};

/** Listener of a sample map. */
class SampleMapListener
{
public:
    virtual ~SampleMapListener() { masterReference.clear(); }

    virtual void sampleMapChanged(const juce::String& newSampleMapReference) = 0;
    virtual void samplePropertyChanged(const juce::Identifier& id, void* sound, const juce::var& newValue) {}
    virtual void sampleAmountChanged() {}
    virtual void sampleMapWasChanged(const juce::String& reference) {}

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(SampleMapListener)
};

/** The sample map's listener list: weak references under a re-entrant lock. */
class SampleMapListenerList
{
public:
    void addListener(SampleMapListener* l);

    /** Removes every reference to the listener; the order of the others stays. */
    void removeListener(SampleMapListener* l);

    template <typename F>
    void call(F&& f)
    {
        const juce::ScopedLock sl(lock);

        for (const auto& ref : listeners)
            if (auto* l = ref.get())
                f(*l);
    }

    juce::Array<SampleMapListener*> getListeners() const;

private:
    juce::CriticalSection lock;
    juce::Array<juce::WeakReference<SampleMapListener>> listeners;
};
} // namespace mivo

namespace snex::Types
{
class VoiceResetter
{
public:
    virtual ~VoiceResetter() { masterReference.clear(); }

    /** With allVoices set every voice is released, otherwise the one with voiceIndex. */
    virtual void resetVoice(bool allVoices, int voiceIndex) = 0;
    virtual int getNumActiveVoices() const = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(VoiceResetter)
};
} // namespace snex::Types
