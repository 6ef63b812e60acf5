/*
 * Collects diagnostic records from the audio and other threads and writes them as Markdown to a
 * log file. Producers fill a record and append it to a pending queue under a short lock;
 * timerCallback takes the queues every 200 ms, writes them and tells the listeners about new
 * errors. startLogging must run first, as it picks the file, reserves the queues and starts the
 * timer. Scoped probes time stretches of rendering and turn an overrun into a warning, using
 * statistics that all loggers of the process share. A separate asynchronous step saves recorded
 * audio as a WAV file.
 */
#include "controller/logging/DebugLogger.h"

#include "controller/files/FrontendHandler.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace mivo
{
namespace
{
// Shared by every logger of the process; written from audio threads without locks.
struct ProbeStatistics
{
    // Summed milliseconds and number of runs, indexed by location; their quotient is the average
    // in a warning. Nothing here resets them, so the average covers the whole life of the process.
    std::atomic<double> total[DebugLogger::numLocations] {};
    std::atomic<int> count[DebugLogger::numLocations] {};
    // The location that warned last, or 0 when a new warning may be given. See the probe's
    // constructor and destructor.
    std::atomic<int> warningLatch { 0 };
};

ProbeStatistics& getProbeStatistics()
{
    static ProbeStatistics stats;
    return stats;
}

// Prints whole numbers without a fraction, so 44100.0 becomes "44100". The bound keeps the cast
// well inside the range of int64, and the finite test keeps infinities and NaN away from it.
juce::String plainNumber(double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1.0e15)
        return juce::String((juce::int64) v);

    return juce::String(v);
}

// Takes the pending records and leaves a pre-sized empty array behind, so that the producers
// (the audio thread among them) rarely allocate.
template <class T> void moveAll(juce::CriticalSection& lock, juce::Array<T>& from, juce::Array<T>& to, int capacity)
{
    // The new storage is allocated before the lock is taken, so a producer waits only for two
    // swaps. The parameter "to" must come in empty, because its content ends up in "from" and then
    // in the array that is thrown away.
    juce::Array<T> fresh;
    fresh.ensureStorageAllocated(capacity);

    const juce::ScopedLock sl(lock);
    to.swapWith(from);
    from.swapWith(fresh);
}
} // namespace

//==============================================================================
juce::String DebugLogger::getFailureName(int type)
{
    // The position in the table is the type's number, so the order must follow the enum and the 16
    // below must follow the length of the table. Numbers outside it, negative ones included, get
    // the fallback text.
    static const char* names[] = { "Empty", "SampleRateChange", "Assertion", "BufferSizeChange",
                                   "PerformanceWarning", "BurstLeft", "BurstRight", "ClickLeft", "ClickRight",
                                   "AudioThreadWasLocked", "Discontinuity", "PriorityInversion",
                                   "SampleLoadingError", "StreamingFailure", "SoftBypassFailure", "numFailureTypes" };

    return juce::isPositiveAndBelow(type, 16) ? juce::String(names[type]) : juce::String("Unknown failure");
}

juce::String DebugLogger::getLocationName(int location)
{
    static const char* names[] = { "Empty", "MainRenderCallback", "SynthChainRendering", "SynthPreVoiceRendering",
                                   "SynthPostVoiceRenderingGainMod", "SynthPostVoiceRendering", "SynthRendering",
                                   "TimerCallback", "SynthVoiceRendering", "MultiMicSampleRendering",
                                   "SampleRendering", "SampleLoaderPreFillVoiceBufferRead",
                                   "SampleLoaderPreFillVoiceBufferWrite", "SampleLoaderPostFillVoiceBuffer",
                                   "SampleLoaderPostFillVoiceBufferWrapped", "SampleVoiceBufferFill",
                                   "SampleVoiceBufferFillPost", "SampleLoaderReadOperation", "MasterEffectRendering",
                                   "ConvolutionRendering", "VoiceEffectRendering", "ScriptFXRendering",
                                   "ScriptFXRenderingPost", "ModulatorChainVoiceRendering",
                                   "ModulatorChainTimeVariantRendering", "DspInstanceRendering",
                                   "DspInstanceRenderingPost", "NoteOnCallback", "NoteOffCallback",
                                   "ScriptMidiEventCallback", "SampleStart", "DeleteOneSample", "DeleteAllSamples",
                                   "AddOneSample", "AddMultipleSamples", "SampleMapLoading",
                                   "SampleMapLoadingFromFile", "SamplePreloadThread", "numLocations" };

    // 39 is the length of the table above, which is indexed by the location's number; both must
    // change together with the enum.
    return juce::isPositiveAndBelow(location, 39) ? juce::String(names[location]) : juce::String("Unknown Location");
}

// The share of the block's duration that a location may take before its probe warns, at a scale
// factor of 1. For example, 0.7 allows the main callback 7 ms of a 10 ms block. A location not
// listed has a budget of 0, so any measurable time is over it.
double DebugLogger::getProbeBudget(int location)
{
    switch (location)
    {
        case MainRenderCallback: return 0.7;
        case SynthChainRendering: return 0.5;
        case SynthRendering: return 0.15;
        case TimerCallback: return 0.04;
        case SynthVoiceRendering: return 0.2;
        case MultiMicSampleRendering:
        case SampleRendering:
        case ConvolutionRendering:
        case VoiceEffectRendering: return 0.1;
        case MasterEffectRendering: return 0.3;
        case ScriptFXRendering: return 0.15;
        case ModulatorChainVoiceRendering:
        case NoteOnCallback: return 0.05;
        case ModulatorChainTimeVariantRendering:
        case ScriptMidiEventCallback: return 0.04;
        case SampleStart: return 0.02;
        default: return 0.0;
    }
}

//==============================================================================
juce::String DebugLogger::Message::getTimeLine() const
{
    // The two spaces before the line break are Markdown for a hard break; without them the lines
    // would run together when the log is rendered.
    return "- Time: **" + juce::String(timestamp, 2) + "**  " + " / " + "CallbackIndex: **" + juce::String(callbackIndex)
           + "**  " + "\n";
}

juce::String DebugLogger::Message::getLocationLine() const
{
    // Builds a path such as `id::detail::SampleRendering`. The id is left out when the record has
    // no processor to ask, the detail when it is empty.
    juce::String s = "- Location: `";

    if (auto* p = static_cast<Processor*>(processor.get()))
        s << p->getId() << "::";

    if (locationDetail.isNotEmpty())
        s << locationDetail << "::";

    return s + getLocationName(location) + "`  " + "\n";
}

juce::String DebugLogger::StringMessage::toString(int) const
{
    return text + "(CI: `" + juce::String(callbackIndex) + "`)  ";
}

juce::String DebugLogger::Event::toString(int) const
{
    // Note events show the key by name, with middle C as octave 3, so 60 prints as "C3". Other
    // events show the plain number.
    const auto first = event.isNoteOnOrOff() ? juce::MidiMessage::getMidiNoteName(event.getNoteNumber(), true, true, 3)
                                             : juce::String(event.getNoteNumber());

    return "**" + juce::String(event.getTypeString()) + "** CI: `" + juce::String(callbackIndex) + "` ID: `"
           + juce::String(event.getEventId()) + "` TS: `" + juce::String(event.getTimestamp()) + "` " + "V1: `" + first
           + "`, V2: `" + juce::String(event.getVelocity()) + "`, Ch: `" + juce::String(event.getChannel()) + "`  ";
}

juce::String DebugLogger::AudioSettingChange::toString(int) const
{
    auto s = "### " + getFailureName(type) + "\n" + getTimeLine();

    // The first change after the start of a log shows an old value of -1, which startLogging sets
    // as the mark for "not known yet".
    if (type == SampleRateChange || type == BufferSizeChange)
        s << "- Old: **" << plainNumber(oldValue) << "**  " << "\n"
          << "- New: **" << plainNumber(newValue) << "**  " << "\n"
          << "\n";

    return s;
}

juce::String DebugLogger::PerformanceWarning::toString(int) const
{
    // The limit is stored as a fraction and is scaled here, so 0.7 prints as 70.0%. Average and
    // peak are already percentages when the probe fills them in.
    return "### PerformanceWarning\n" + getTimeLine() + getLocationLine() + "- Voice Amount: **"
           + juce::String(voiceAmount) + "**  " + "\n" + "- Limit: `" + juce::String(result.limit * 100.0, 1)
           + "%` Avg: `" + juce::String(result.average, 2) + "%`, Peak: `" + juce::String(result.peak, 1) + "%`  ";
}

juce::String DebugLogger::ParameterChange::toString(int) const
{
    return "**Parameter Change** ID: `" + locationDetail + "` value: `" + value.toString() + "`  " + "CI: `"
           + juce::String(callbackIndex) + "`  ";
}

juce::String DebugLogger::Failure::toString(int index) const
{
    if (type == Empty)
        return "All OK";

    // A negative index means no numbering, and timerCallback passes -1. With index 3 the heading
    // would read "### #3: ClickLeft".
    juce::String s = index >= 0 ? "### #" + juce::String(index) + ": " + getFailureName(type) + "\n"
                                : "### " + getFailureName(type) + "\n";

    s << getTimeLine() << getLocationLine();

    if (additionalInfo != 0.0)
        s << "- AdditionalInfo: **" << juce::String(additionalInfo, 3) << "**  " << "\n";

    return s + "\n";
}

//==============================================================================
DebugLogger::ScopedPerformanceProbe::ScopedPerformanceProbe(DebugLogger& l, Processor* p, int loc, double blockMs)
    : logger(l), location(loc), blockDurationMs(blockMs), processor(p)
{
    // A start of 0 marks a probe that was made while logging was off. The destructor then measures
    // nothing, even if logging was switched on in between.
    start = logger.isLogging() ? juce::Time::getMillisecondCounterHiRes() : 0.0;

    // Entering the location that warned last reopens the latch, which leaves other locations'
    // marks alone. So after a warning the others stay silent until that same location is entered
    // again.
    auto& latch = getProbeStatistics().warningLatch;
    int expected = location;
    latch.compare_exchange_strong(expected, 0, std::memory_order_relaxed);
}

// Does the measuring at the end of the scope. A probe without a processor, without a block
// duration or with a location outside the tables is ignored; the last test also protects the array
// accesses below.
DebugLogger::ScopedPerformanceProbe::~ScopedPerformanceProbe()
{
    if (processor.get() == nullptr || start == 0.0 || !logger.isLogging() || blockDurationMs <= 0.0
        || !juce::isPositiveAndBelow(location, (int) numLocations))
        return;

    auto& stats = getProbeStatistics();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    // The statistics include this run before the limit is tested, so a run that warns is part of
    // its own average.
    const auto total = stats.total[location].load(std::memory_order_relaxed) + elapsed;
    const auto count = stats.count[location].load(std::memory_order_relaxed) + 1;
    stats.total[location].store(total, std::memory_order_relaxed);
    stats.count[location].store(count, std::memory_order_relaxed);

    // The factor comes from the warning level: at level 1 it is 2, so a budget of 0.2 lets a
    // location use 40% of the block.
    const auto limit = logger.getScaleFactorForWarningLevel() * getProbeBudget(location);

    // With nested probes the inner one ends first. If it warns, its mark keeps the enclosing probe
    // from reporting the same overrun, as long as the inner location is not entered again before
    // the outer scope ends.
    if (stats.warningLatch.load(std::memory_order_relaxed) == 0 && elapsed > limit * blockDurationMs)
    {
        stats.warningLatch.store(location, std::memory_order_relaxed);

        ProbeResult r;
        r.location = location;
        // Peak is this one run and average is the mean of all runs, both set against the current
        // block: 8 ms in a 10 ms block is a peak of 80. Runs made with other block sizes count in
        // the average by their plain milliseconds.
        r.peak = (float) (elapsed * 100.0 / blockDurationMs);
        r.average = (float) (total / count / blockDurationMs * 100.0);
        r.limit = (float) limit;
        r.processor = processor;
        logger.logPerformanceWarning(r);
    }
}

//==============================================================================
// Most instances never log: the room for the records is made when the logging starts.
DebugLogger::DebugLogger(MainController* mc) : dumper(*this), mainController(mc)
{
}

DebugLogger::~DebugLogger()
{
    // Both callbacks use members of this object, so neither may still be due when the members are
    // destroyed.
    stopTimer();
    dumper.cancelPendingUpdate();
}

// Seconds since startLogging, as the counter runs in milliseconds.
double DebugLogger::now() const noexcept
{
    return (juce::Time::getMillisecondCounterHiRes() - startTime) * 0.001;
}

// Stamps the part that the record types have in common. It takes no lock, so callers do it before
// they enter the queue's lock.
template <class T> void DebugLogger::fill(T& m, int location, Processor* p, const juce::String& detail)
{
    m.callbackIndex = callbackIndex.load();
    m.timestamp = now();
    m.location = location;
    m.processor = p;
    m.locationDetail = detail;
}

juce::File DebugLogger::getLogFolder()
{
    auto f = FrontendHandler::getEngineAppDataDirectory().getChildFile("Logs/");

    if (!f.isDirectory())
        f.createDirectory();

    return f;
}

namespace
{
std::function<void(const juce::File&)>& getRevealFunction()
{
    // A function-local static exists as soon as the first caller needs it, whatever the order in
    // which the program's globals are set up.
    static std::function<void(const juce::File&)> f;
    return f;
}
} // namespace

// Applies to the whole process. An empty function brings back the built-in way of opening the
// folder.
void DebugLogger::setRevealFunction(std::function<void(const juce::File&)> f)
{
    getRevealFunction() = std::move(f);
}

void DebugLogger::revealInFileBrowser(const juce::File& f)
{
    if (auto& custom = getRevealFunction())
    {
        custom(f);
        return;
    }

    // The built-in way opens the folder and does not select the file. The flags of 0 mean that the
    // output of xdg-open is not captured, and the started program lives on when the process object
    // is destroyed.
    const auto folder = f.isDirectory() ? f : f.getParentDirectory();
    juce::ChildProcess process;
    process.start(juce::StringArray { "xdg-open", folder.getFullPathName() }, 0);
}

void DebugLogger::openLogFolder()
{
    revealInFileBrowser(getLogFolder());
}

juce::String DebugLogger::getHeaderText(const juce::String& host, int wrapperType)
{
    using SS = juce::SystemStats;

    juce::String s;
    s << "# Debug Log file" << "\n\n" << "\n";
    s << "Product: **" << FrontendHandler::companyName << " - " << FrontendHandler::productName << "**  " << "\n";
    s << "Version: **" << FrontendHandler::productVersion << "**  " << "\n";
    s << "Time created: **" << juce::Time::getCurrentTime().formatted("%d.%B %Y - %H:%M:%S") << "**  " << "\n\n";

    s << "## System specification" << "\n\n";
    s << "Device: **" << "Linux (Desktop)" << "**  " << "\n";
    s << "User name: **" << SS::getLogonName() << "**  " << "\n";
    s << "CPU vendor: **" << SS::getCpuVendor() << "**  " << "\n";
    s << "CPU cores: **" << SS::getNumCpus() << "**  " << "\n";
    s << "CPU speed: **" << SS::getCpuSpeedInMegahertz() << "**  " << "\n";
    s << "Memory size: **" << SS::getMemorySizeInMegabytes() + 1 << "**  " << "\n";
    s << "Page size: **" << SS::getPageSize() << "**  " << "\n";
    s << "OS: **" << SS::getOperatingSystemName() << " 64bit" << "**  " << "\n";

    // Only these three values produce a format line; for any other the line is missing from the
    // header.
    if (wrapperType == 1)
        s << "Plugin Format: **VST**  " << "\n";
    else if (wrapperType == 3)
        s << "Plugin Format: **AU**  " << "\n";
    else if (wrapperType == 6)
        s << "Plugin Format: **AAX**  " << "\n";

    s << "Host: **" << host << "**  " << "\n";
    s << "Host Path: **" << juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFullPathName() << "**  "
      << "\n";
    s << "Process bit architecture: **64 bit**  " << "\n";
    s << "Sandboxed: **" << " No" << "**  " << "\n";
    s << "\n";
    return s;
}

void DebugLogger::startLogging()
{
    const auto folder = getLogFolder();
    logFile = folder.getChildFile("Debuglog.txt");

    // Takes the first free name, so an earlier log is not overwritten: "Debuglog.txt", then
    // "Debuglog (2).txt", "Debuglog (3).txt" and so on.
    for (int i = 2; logFile.exists(); ++i)
        logFile = folder.getChildFile("Debuglog (" + juce::String(i) + ").txt");

    // Before the records may come from the audio thread, which must not grow the lists.
    {
        const juce::ScopedLock sl(queueLock);
        pendingFailures.ensureStorageAllocated(256);
        pendingWarnings.ensureStorageAllocated(256);
        pendingAudioSettingChanges.ensureStorageAllocated(16);
        pendingEvents.ensureStorageAllocated(256);
    }

    {
        const juce::ScopedLock sl(messageLock);
        pendingMessages.ensureStorageAllocated(256);
    }

    enabled = true;
    logFile.create();

    numErrors = 0;
    callbackIndex = 0;
    // Values that no real setting has, so the first call of setSampleRateAndBlockSize records both
    // settings.
    lastSampleRate = -1.0;
    lastBlockSize = -1;
    startTime = juce::Time::getMillisecondCounterHiRes();

    {
        // The scope closes the stream, and with it writes the header to disk, before the timer can
        // open the same file to append to it.
        juce::FileOutputStream out(logFile, 16384);

        if (out.openedOk())
            out.writeText(getHeaderText(hostDescription, pluginWrapperType), false, false, nullptr);
    }

    startTimer(200);

    // Walks a copy of weak references, so a listener may remove itself, or be deleted by another
    // one, during the calls.
    for (auto l : juce::Array<juce::WeakReference<Listener>>(listeners))
        if (l != nullptr)
            l->loggingStarted();
}

void DebugLogger::stopLogging()
{
    // Cleared first, so that the checks at the head of the logging methods turn new records away
    // before the timer stops collecting them.
    enabled = false;
    stopTimer();

    for (auto l : juce::Array<juce::WeakReference<Listener>>(listeners))
        if (l != nullptr)
            l->loggingStopped();
}

void DebugLogger::toggleLogging()
{
    if (isLogging())
        stopLogging();
    else
        startLogging();
}

void DebugLogger::setWarningLevel(int level)
{
    logMessage("New Warning level selected: " + juce::String(level));
    warningLevel = level;
}

// A higher level is stricter: level 0 allows three times the budget, level 1 twice, and all other
// levels the budget itself.
double DebugLogger::getScaleFactorForWarningLevel() const noexcept
{
    switch (warningLevel.load())
    {
        case 0: return 3.0;
        case 1: return 2.0;
        default: return 1.0;
    }
}

void DebugLogger::addListener(Listener* l)
{
    // A listener is kept once, so adding it again does not double its calls.
    if (l != nullptr && !listeners.contains(l))
        listeners.add(l);
}

void DebugLogger::removeListener(Listener* l)
{
    listeners.removeAllInstancesOf(l);
}

// Does not ask whether logging is on. A message sent before the start waits in its queue and is
// written by the first timer run. Messages have a lock of their own and do not compete with the
// audio thread's records.
void DebugLogger::logMessage(const juce::String& text)
{
    StringMessage m;
    fill(m, EmptyLocation);
    m.text = text;

    const juce::ScopedLock sl(messageLock);
    pendingMessages.add(std::move(m));
}

void DebugLogger::logEvents(const MivoEventBuffer& events)
{
    if (!isLogging())
        return;

    // One lock for the whole buffer keeps its events together in the queue.
    const juce::ScopedLock sl(queueLock);

    for (int i = 0; i < events.getNumEvents(); ++i)
    {
        const auto& e = events[i];

        if (e.isAftertouch())
            continue;

        // Set by hand and not through fill, as the text of an event shows its own timestamp and
        // not the time of the log.
        Event r;
        r.callbackIndex = callbackIndex.load();
        r.location = MainRenderCallback;
        r.event = e;
        pendingEvents.add(std::move(r));
    }
}

void DebugLogger::logAudioSettingChange(int type, double oldValue, double newValue)
{
    if (!isLogging())
        return;

    AudioSettingChange r;
    fill(r, MainRenderCallback);
    r.type = type;
    r.oldValue = oldValue;
    r.newValue = newValue;

    const juce::ScopedLock sl(queueLock);
    pendingAudioSettingChanges.add(std::move(r));
}

// Each call while logging counts as one audio callback, and the index printed with the records
// comes from here. The count goes up before the comparisons, so a change carries the index of the
// callback that brought it.
void DebugLogger::setSampleRateAndBlockSize(double sampleRate, int blockSize)
{
    if (!isLogging())
        return;

    ++callbackIndex;

    if (sampleRate != lastSampleRate)
    {
        logAudioSettingChange(SampleRateChange, lastSampleRate, sampleRate);
        lastSampleRate = sampleRate;
    }

    if (blockSize != lastBlockSize)
    {
        logAudioSettingChange(BufferSizeChange, lastBlockSize, blockSize);
        lastBlockSize = blockSize;
    }
}

// Does not test whether logging is on; the checks in this file do so before they call it. The
// offset shifts the recorded index: with -1, a failure found at index 12 is filed under 11.
void DebugLogger::addFailure(int type, int location, Processor* p, double info, const juce::String& detail, int ciOffset)
{
    Failure f;
    fill(f, location, p, detail);
    f.callbackIndex += ciOffset;
    f.type = type;
    f.additionalInfo = info;

    const juce::ScopedLock sl(queueLock);
    pendingFailures.add(std::move(f));
}

// Keeps only the latest trace. checkAudioLock copies it when it finds the lock taken, and
// timerCallback writes that copy.
void DebugLogger::setMessageThreadBacktrace(const juce::String& trace)
{
    const juce::ScopedLock sl(traceLock);
    messageThreadBacktrace = trace;
}

void DebugLogger::checkAudioLock(juce::CriticalSection& audioLock)
{
    if (!isLogging())
        return;

    // Only probes the lock and gives it back at once. The lock is re-entrant, so a thread that
    // already holds it gets in and reports nothing; the check tells something only before the
    // caller has taken the lock.
    if (audioLock.tryEnter())
    {
        audioLock.exit();
        return;
    }

    {
        const juce::ScopedLock sl(traceLock);
        // Copied now, because the message thread may have set another trace by the time the timer
        // writes the failure. A second failure before then replaces the copy.
        pendingStackTrace = messageThreadBacktrace;
    }

    addFailure(PriorityInversion, MainRenderCallback, nullptr, 0.0, {}, -1);
}

void DebugLogger::checkPriorityInversion(std::atomic<int>& lockFlag, Processor* p, const juce::String& detail)
{
    if (!isLogging())
        return;

    // The flag is 0 when free and 1 when taken. The exchange succeeds only on 0 and is undone at
    // once, so a free flag stays free and a taken one is not touched.
    int expected = 0;

    if (lockFlag.compare_exchange_strong(expected, 1))
        lockFlag.store(0);
    else
        addFailure(PriorityInversion, DspInstanceRendering, p, 0.0, detail);
}

void DebugLogger::checkAssertion(Processor* p, int location, bool condition, double value)
{
    if (isLogging() && !condition)
        addFailure(Assertion, location, p, value, {});
}

// Returns false only when samples beyond +/-32 were found and reported. Data that was not
// examined, because logging is off or the block is null or empty, counts as good.
bool DebugLogger::checkSampleData(Processor* p, int location, bool isLeftChannel, const float* data, int numSamples,
                                  const juce::String& detail)
{
    if (!isLogging() || data == nullptr || numSamples <= 0)
        return true;

    // One fast pass settles the normal case; samples are counted one by one only when an extreme
    // is out of range.
    const auto range = juce::FloatVectorOperations::findMinAndMax(data, numSamples);
    int count = 0;
    double noted = 0.0;

    if (range.getEnd() > 32.0f)
    {
        for (int i = 0; i < numSamples; ++i)
            count += data[i] > 32.0f ? 1 : 0;

        noted = range.getEnd();
    }

    if (range.getStart() < -32.0f)
    {
        for (int i = 0; i < numSamples; ++i)
            count += data[i] < -32.0f ? 1 : 0;

        // The low extreme replaces the high one when both are out. A block with one sample at 40
        // and one at -50 gives a count of 2 and a noted value of -50.
        noted = range.getStart();
    }

    if (count == 0)
        return true;

    // A single sample out of range is a click, two or more are a burst, whether or not they lie
    // next to each other.
    const auto type = isLeftChannel ? (count == 1 ? ClickLeft : BurstLeft) : (count == 1 ? ClickRight : BurstRight);
    addFailure(type, location, p, noted, detail);
    return false;
}

void DebugLogger::logParameterChange(const juce::String& componentId, const juce::var& value)
{
    if (!isLogging() || componentId.isEmpty())
        return;

    ParameterChange r;
    fill(r, EmptyLocation, nullptr, componentId);
    r.value = value;

    const juce::ScopedLock sl(queueLock);

    // Holds at most one pending entry per component, so a dragged slider gives one line per timer
    // run, with its last value. The new record takes the old one's place in the queue.
    for (auto& existing : pendingParameterChanges)
    {
        if (existing.locationDetail == componentId)
        {
            existing = std::move(r);
            return;
        }
    }

    pendingParameterChanges.add(std::move(r));
}

void DebugLogger::logPerformanceWarning(const ProbeResult& result)
{
    if (!isLogging())
        return;

    PerformanceWarning w;
    fill(w, result.location, static_cast<Processor*>(result.processor.get()));
    // The counter is optional, and without one the warning shows 0 voices. It is called before the
    // queue's lock is taken.
    w.voiceAmount = voiceCounter ? voiceCounter() : 0;
    w.result = result;

    const juce::ScopedLock sl(queueLock);
    pendingWarnings.add(std::move(w));
}

void DebugLogger::timerCallback()
{
    juce::Array<PerformanceWarning> warnings;
    juce::Array<Event> events;
    juce::Array<Failure> failures;
    juce::Array<StringMessage> messages;
    juce::Array<AudioSettingChange> settings;
    juce::Array<ParameterChange> parameters;

    // Each queue is taken in a step of its own, so a record that arrives in between is written now
    // or in the next run, but not twice.
    moveAll(queueLock, pendingWarnings, warnings, 256);
    moveAll(queueLock, pendingEvents, events, 256);
    moveAll(queueLock, pendingFailures, failures, 256);
    moveAll(messageLock, pendingMessages, messages, 256);
    moveAll(queueLock, pendingAudioSettingChanges, settings, 16);
    moveAll(queueLock, pendingParameterChanges, parameters, 16);

    if (warnings.isEmpty() && events.isEmpty() && failures.isEmpty() && messages.isEmpty() && settings.isEmpty()
        && parameters.isEmpty())
        return;

    // The stream opens at the end of an existing file, so each run appends. If it cannot be
    // opened, this run's records are dropped, and the listeners and the error count are left
    // alone.
    juce::FileOutputStream out(logFile, 512);

    if (!out.openedOk())
        return;

    auto write = [&](const Message& m)
    {
        out.writeText(m.toString(-1) + "\n", false, false, nullptr);

        if (m.hasStackTrace())
        {
            juce::String trace;

            {
                const juce::ScopedLock sl(traceLock);
                // The swap empties the pending trace, so it is printed once, under the first
                // record that asks for it. The lock is not held during the file write.
                trace.swapWith(pendingStackTrace);
            }

            if (trace.isNotEmpty())
                out.writeText("#### Stack back trace\n\n```\n" + trace + "```\n\n", false, false, nullptr);
        }
    };

    // Records are grouped by kind and not merged by time; the callback index in their text is what
    // relates one group to another.
    for (auto& m : warnings) write(m);
    for (auto& m : events) write(m);
    for (auto& m : failures) write(m);
    for (auto& m : messages) write(m);
    for (auto& m : settings) write(m);
    for (auto& m : parameters) write(m);

    out.flush();

    // Only warnings and failures count as errors. Messages, events, setting changes and parameter
    // changes are written without notifying anyone.
    const auto numNewErrors = warnings.size() + failures.size();

    if (numNewErrors > 0)
    {
        // The last failure names the error, even when performance warnings arrived in the same
        // run.
        lastErrorType = failures.isEmpty() ? juce::String("PerformanceWarning") : getFailureName(failures.getLast().type);

        for (auto l : juce::Array<juce::WeakReference<Listener>>(listeners))
            if (l != nullptr)
                l->errorsLogged();

        numErrors += numNewErrors;
    }
}

void DebugLogger::RecordDumper::handleAsyncUpdate()
{
    const auto file = juce::File::getSpecialLocation(juce::File::userDesktopDirectory).getChildFile("MIVO_One_Second_Dump.wav");
    // An output stream appends to an existing file, so an old dump must go before the new one is
    // written.
    file.deleteFile();

    if (auto stream = std::make_unique<juce::FileOutputStream>(file, 16384); stream->openedOk())
    {
        juce::WavAudioFormat wav;
        // The rate is -1 until a callback has reported one, and 44100 then stands in for it.
        const double sampleRate = logger.lastSampleRate > 0.0 ? logger.lastSampleRate : 44100.0;

        if (std::unique_ptr<juce::AudioFormatWriter> writer { wav.createWriterFor(stream.get(), sampleRate, 2, 24, {}, 0) })
        {
            // A writer that was created owns the stream and deletes it, so the pointer must let go
            // here. When no writer is made, the pointer still owns the stream and closes it.
            stream.release();
            writer->writeFromAudioSampleBuffer(logger.recordBuffer, 0, logger.recordBuffer.getNumSamples());
        }
    }

    // The writer is gone by now and has completed the file, so the samples can be dropped.
    // Listeners hear that recording has ended even if no file could be written.
    logger.recordBuffer.setSize(2, 0);
    revealInFileBrowser(file);

    for (auto l : juce::Array<juce::WeakReference<Listener>>(logger.listeners))
        if (l != nullptr)
            l->recordingStateChanged(false);
}
} // namespace mivo
