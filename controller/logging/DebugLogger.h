#pragma once

#include "modules/core/Processor.h"
#include "toolkit/events/MivoEventBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace mivo
{
class MainController;

/** A diagnostic recorder the user switches on and off.

    While it records, any thread pushes small typed records into pending arrays without file
    work; a 200 ms message-thread timer appends them as Markdown to "Logs/Debuglog.txt" in the
    engine's application-data folder. Recording ends by itself after 200 errors.
*/
class DebugLogger : public juce::Timer
{
public:
    enum FailureType
    {
        Empty = 0,
        SampleRateChange,
        Assertion,
        BufferSizeChange,
        PerformanceWarningType,
        BurstLeft,
        BurstRight,
        ClickLeft,
        ClickRight,
        AudioThreadWasLocked,
        Discontinuity,
        PriorityInversion,
        SampleLoadingError,
        StreamingFailure,
        SoftBypassFailure,
        numFailureTypes
    };

    enum Location
    {
        EmptyLocation = 0,
        MainRenderCallback,
        SynthChainRendering,
        SynthPreVoiceRendering,
        SynthPostVoiceRenderingGainMod,
        SynthPostVoiceRendering,
        SynthRendering,
        TimerCallback,
        SynthVoiceRendering,
        MultiMicSampleRendering,
        SampleRendering,
        SampleLoaderPreFillVoiceBufferRead,
        SampleLoaderPreFillVoiceBufferWrite,
        SampleLoaderPostFillVoiceBuffer,
        SampleLoaderPostFillVoiceBufferWrapped,
        SampleVoiceBufferFill,
        SampleVoiceBufferFillPost,
        SampleLoaderReadOperation,
        MasterEffectRendering,
        ConvolutionRendering,
        VoiceEffectRendering,
        ScriptFXRendering,
        ScriptFXRenderingPost,
        ModulatorChainVoiceRendering,
        ModulatorChainTimeVariantRendering,
        DspInstanceRendering,
        DspInstanceRenderingPost,
        NoteOnCallback,
        NoteOffCallback,
        ScriptMidiEventCallback,
        SampleStart,
        DeleteOneSample,
        DeleteAllSamples,
        AddOneSample,
        AddMultipleSamples,
        SampleMapLoading,
        SampleMapLoadingFromFile,
        SamplePreloadThread,
        numLocations
    };

    static constexpr int maxNumErrors = 200;

    static juce::String getFailureName(int type);
    static juce::String getLocationName(int location);
    /** The share of a block a probe of the location may take; 0 for locations never probed. */
    static double getProbeBudget(int location);

    struct Message
    {
        virtual ~Message() = default;
        virtual bool hasStackTrace() const { return false; }
        virtual juce::String toString(int index) const = 0;

        int callbackIndex = 0;
        double timestamp = 0.0;
        juce::String locationDetail;
        juce::WeakReference<Dispatchable> processor; // always a Processor
        int location = 0;

    protected:
        juce::String getTimeLine() const;
        juce::String getLocationLine() const;
    };

    struct StringMessage : Message
    {
        juce::String toString(int) const override;
        juce::String text;
    };

    struct Event : Message
    {
        juce::String toString(int) const override;
        MivoEvent event;
    };

    struct AudioSettingChange : Message
    {
        juce::String toString(int) const override;
        int type = 0;
        double oldValue = 0.0, newValue = 0.0;
    };

    struct ProbeResult
    {
        int location = 0;
        float peak = 0.0f;    // percent of the block
        float average = 0.0f; // percent of the block
        float limit = 0.0f;   // share of the block
        juce::WeakReference<Dispatchable> processor; // always a Processor
    };

    struct PerformanceWarning : Message
    {
        juce::String toString(int) const override;
        int voiceAmount = 0;
        ProbeResult result;
    };

    struct ParameterChange : Message
    {
        juce::String toString(int) const override;
        juce::var value;
    };

    struct Failure : Message
    {
        bool hasStackTrace() const override { return type == PriorityInversion; }
        juce::String toString(int index) const override;
        int type = 0;
        double additionalInfo = 0.0;
    };

    struct Listener
    {
        virtual ~Listener() { masterReference.clear(); }
        virtual void loggingStarted() {}
        virtual void loggingStopped() {}
        virtual void errorsLogged() {}
        virtual void recordingStateChanged(bool) {}

        JUCE_DECLARE_WEAK_REFERENCEABLE(Listener)
    };

    /** Measures the time of a scope and warns when it exceeds the location's share of a block. */
    class ScopedPerformanceProbe
    {
    public:
        /** The block duration in milliseconds is the processor's largest block size over its
            sample rate; the caller passes it until processors carry those figures. */
        ScopedPerformanceProbe(DebugLogger& logger, Processor* p, int location, double blockDurationMs);
        ~ScopedPerformanceProbe();

    private:
        DebugLogger& logger;
        int location;
        double start = 0.0;
        double blockDurationMs;
        juce::WeakReference<Dispatchable> processor; // always a Processor
    };

    explicit DebugLogger(MainController* mc);
    ~DebugLogger() override;

    void startLogging();
    void stopLogging();
    void toggleLogging();
    bool isLogging() const noexcept { return enabled.load() && numErrors.load() < maxNumErrors; }

    juce::File getLogFile() const { return logFile; }
    static juce::File getLogFolder();
    void openLogFolder();

    /** Shows a file or folder in the system's file browser: xdg-open with the folder as its own
        argument, never through a shell. */
    static void revealInFileBrowser(const juce::File& f);
    /** Replaces how files are revealed (nullptr restores xdg-open); tests record instead. */
    static void setRevealFunction(std::function<void(const juce::File&)> f);

    void setWarningLevel(int level);
    int getWarningLevel() const noexcept { return warningLevel.load(); }
    double getScaleFactorForWarningLevel() const noexcept;
    int getNumErrors() const noexcept { return numErrors.load(); }
    juce::String getLastErrorType() const { return lastErrorType; }

    void addListener(Listener* l);
    void removeListener(Listener* l);

    /** Any thread; queued even while the logger is off. */
    void logMessage(const juce::String& text);
    void logEvents(const MivoEventBuffer& events);
    void logAudioSettingChange(int type, double oldValue, double newValue);
    void setSampleRateAndBlockSize(double sampleRate, int blockSize);
    void checkAudioLock(juce::CriticalSection& audioLock);
    void checkPriorityInversion(std::atomic<int>& lockFlag, Processor* p, const juce::String& detail);
    void checkAssertion(Processor* p, int location, bool condition, double value);
    bool checkSampleData(Processor* p, int location, bool isLeftChannel, const float* data, int numSamples,
                         const juce::String& detail = {});

    /** An interface control changed; one record per control and flush, with its latest value.
        The caller decides which controls count (those of the interface script). */
    void logParameterChange(const juce::String& componentId, const juce::var& value);
    void logPerformanceWarning(const ProbeResult& result);

    /** Stored by the message thread when it takes the audio lock while recording. */
    void setMessageThreadBacktrace(const juce::String& trace);

    /** Answers the active voice count of the root chain for performance warnings. */
    void setVoiceCountFunction(std::function<int()> f) { voiceCounter = std::move(f); }

    /** The plug-in's host description and wrapper type for the log header. */
    void setHostDescription(const juce::String& host, int wrapperType)
    {
        hostDescription = host;
        pluginWrapperType = wrapperType;
    }

    /** Writes the pending records now (the timer does this every 200 ms). */
    void flush() { timerCallback(); }

    static juce::String getHeaderText(const juce::String& hostDescription, int wrapperType);

    void timerCallback() override;

private:
    struct RecordDumper : juce::AsyncUpdater
    {
        explicit RecordDumper(DebugLogger& l) : logger(l) {}
        void handleAsyncUpdate() override;
        DebugLogger& logger;
    };

    template <class T> void fill(T& m, int location, Processor* p = nullptr, const juce::String& detail = {});
    void addFailure(int type, int location, Processor* p, double info, const juce::String& detail, int ciOffset = 0);
    double now() const noexcept;

    juce::AudioBuffer<float> recordBuffer;
    RecordDumper dumper;
    juce::CriticalSection traceLock;
    juce::String messageThreadBacktrace;
    juce::String pendingStackTrace;
    juce::String lastErrorType;
    std::atomic<int> numErrors { 0 };
    std::atomic<int> callbackIndex { 0 };
    double lastSampleRate = -1.0;
    int lastBlockSize = -1;
    MainController* const mainController;

    juce::Array<Failure> pendingFailures;
    juce::Array<StringMessage> pendingMessages;
    juce::Array<ParameterChange> pendingParameterChanges;
    juce::Array<PerformanceWarning> pendingWarnings;
    juce::Array<AudioSettingChange> pendingAudioSettingChanges;
    juce::Array<Event> pendingEvents;
    juce::Array<juce::WeakReference<Listener>> listeners;

    juce::CriticalSection queueLock, messageLock;
    juce::File logFile;
    std::atomic<bool> enabled { false };
    double startTime = 0.0;
    std::atomic<int> warningLevel { 2 };

    std::function<int()> voiceCounter;
    juce::String hostDescription;
    int pluginWrapperType = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(DebugLogger)
    JUCE_DECLARE_NON_COPYABLE(DebugLogger)
};
} // namespace mivo
