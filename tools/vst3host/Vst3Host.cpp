// A small VST3 host for tests and demos: loads a bundle by path, reports it, prepares it,
// plays a MIDI file through it, writes the output as WAV and checks its state round trip; with
// --editor it opens the plug-in's editor and runs a list of interface steps while it plays; with
// --direct it drives the module through the SDK's interfaces alone (DirectHost.h).

#include "Conformance.h"
#include "DirectHost.h"
#include "WindowManagerAtoms.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <map>
#include <thread>

namespace juce
{
// JUCE's Linux message loop step (the host runs without a modal loop of its own).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Answers the exit code for bad arguments, so a caller can return it directly; a run that fails
// gives 1 instead.
int usage()
{
    std::cerr <<
        "usage: mivo_vst3host --write-demo-midi FILE\n"
        "       mivo_vst3host BUNDLE.vst3 [options]\n"
        "options:\n"
        "  --rate HZ             sample rate (default 48000)\n"
        "  --block N             block size (default 512)\n"
        "  --midi FILE           play this MIDI file\n"
        "  --seconds S           render length (default: the MIDI file plus the tail, or 1 s)\n"
        "  --tail S              seconds rendered after the MIDI file's end (default 1)\n"
        "  --wav FILE            write the output as a 24-bit WAV file\n"
        "  --load-state FILE     restore this plug-in state chunk (as saved by --save-state) before playing,\n"
        "                        as a host does when it opens a project\n"
        "  --save-state FILE     write the plug-in's state chunk after playing\n"
        "  --preroll S           process S seconds without MIDI before playing (not written; default 0)\n"
        "  --offline             render as a host's offline bounce (non-realtime mode)\n"
        "  --lane NAME=T:V,...   an automation lane of the main render: the parameter's normalised value V\n"
        "                        at T seconds, straight lines between the points, set before each block\n"
        "                        (without --editor nothing serves the messages while it renders: with --offline\n"
        "                        the plug-in takes the values in the block, in real time only on its message thread)\n"
        "  --sweep-rates LIST    comma-separated sample rates to prepare and process at\n"
        "  --sweep-blocks LIST   comma-separated block sizes to prepare and process with\n"
        "  --variable-blocks     process blocks of changing size (1 to the block size)\n"
        "  --state               save the state, restore it into a second instance and compare;\n"
        "                        a truncated and a foreign chunk must leave a third instance as it was\n"
        "  --list-parameters     print every parameter (default: the plug-in's own and the bypass;\n"
        "                        the MIDI controller entries of the VST3 wrapper only counted)\n"
        "  --conformance         drive the VST3 component directly: state transitions, buses,\n"
        "                        block sizes, threads, suspend/resume, parameter changes\n"
        "  --editor              open the plug-in's editor in a window and keep it open while playing\n"
        "  --ui FILE             steps, one a line, run in order (with --editor while its window is open):\n"
        "                          probe REQUEST        ask the plug-in's editor probe, print the reply (a reply\n"
        "                                               \"error: ...\" fails the run at this step)\n"
        "                          query REQUEST        as probe, but an error reply is printed and the steps go on\n"
        "                                               (for a widget that may not show)\n"
        "                          param NAME           print the host parameter's text, value, steps, label\n"
        "                          param NAME = VALUE   automate it to the normalised value, as a host does\n"
        "                          gestures NAME        print what the host heard of the parameter since the\n"
        "                                               last such step: b (gesture begins), v0.500 (value), e (ends)\n"
        "                          until MS REQUEST = TEXT  (or !=, ~ for contains, !~ for not) ask again\n"
        "                                               until the reply matches (REQUEST may be param NAME);\n"
        "                                               timed out on an \"error: ...\" reply, the run fails\n"
        "                          wait MS              keep the window's messages going\n"
        "                          play                 start playing the MIDI file in real time\n"
        "                          wait-play            wait until it has played (the WAV is written)\n"
        "                          save-state FILE / load-state FILE   as --save-state / --load-state\n"
        "                          reactivate           deactivate and activate the plug-in as a host does\n"
        "                                               before an export (setProcessing 0, setActive 0,\n"
        "                                               setActive 1, setProcessing 1); not while playing\n"
        "                          render MS [NOTE]     render MS milliseconds on a new audio thread (with\n"
        "                                               a note-on of NOTE at the start), print peak and RMS\n"
        "                        the main render happens at the play step (after the steps without one)\n"
              << mivo::host::getDirectUsage();
    return 2;
}

/** An automation lane: (seconds, normalised value) points in time order. */
struct Lane
{
    juce::String parameterName;
    // valueAt reads the first and last point without a check, so a lane must hold at least one;
    // parseLane refuses an empty one.
    std::vector<std::pair<double, float>> points;

    /** The lane's value at the time: the first point's before it, the last one's after it. */
    float valueAt(double t) const
    {
        if (t <= points.front().first)
            return points.front().second;

        // Finds the first point at or after t and interpolates from the one before: with (1, 0.2)
        // and (3, 0.6), t = 2 gives 0.2 + 0.4 * 0.5 = 0.4. Two points at one time make a jump:
        // that time itself still gives the first one's value, later times start from the second.
        for (size_t i = 1; i < points.size(); ++i)
        {
            const auto& [t1, v1] = points[i];

            if (t <= t1)
            {
                const auto& [t0, v0] = points[i - 1];
                return t1 > t0 ? v0 + (v1 - v0) * (float) ((t - t0) / (t1 - t0)) : v1;
            }
        }

        return points.back().second;
    }
};

/** Reads "NAME=T:V,T:V": a name, then points with times in order and values from 0 to 1. */
bool parseLane(const juce::String& text, Lane& lane)
{
    // Split at the last equals sign, so a parameter's name may hold one itself. "Gain=0:0,2:1"
    // gives the name "Gain" and the points (0, 0) and (2, 1).
    lane.parameterName = text.upToLastOccurrenceOf("=", false, false).trim();

    // Without an equals sign the whole text would have been taken for the name, hence the second
    // test.
    if (lane.parameterName.isEmpty() || ! text.contains("="))
        return false;

    // Below any time the text can express, so a first point at 0 passes the order check.
    double lastTime = -1.0;

    for (const auto& item : juce::StringArray::fromTokens(text.fromLastOccurrenceOf("=", false, false), ",", ""))
    {
        const auto time = item.upToFirstOccurrenceOf(":", false, false).trim();
        const auto value = item.fromFirstOccurrenceOf(":", false, false).trim();

        // Digits and dots alone: a sign or an exponent is refused, so a time cannot be negative.
        // The number conversions after this would otherwise quietly turn stray text into a value.
        if (! item.contains(":") || time.isEmpty() || value.isEmpty() || ! time.containsOnly("0123456789.")
            || ! value.containsOnly("0123456789."))
            return false;

        const auto t = time.getDoubleValue();
        const auto v = value.getFloatValue();

        // Equal times are let through, since they make a jump in the lane; only a step back in
        // time is refused. The count is bounded at 10000 points.
        if (t < lastTime || v < 0.0f || v > 1.0f || lane.points.size() >= 10000)
            return false;

        lane.points.emplace_back(t, v);
        lastTime = t;
    }

    return ! lane.points.empty();
}

/** A lane bound to the plug-in's parameter of its name. */
struct BoundLane
{
    // Points into the options' lanes, which must therefore stay in place while the render runs.
    const Lane* lane = nullptr;
    juce::AudioProcessorParameter* parameter = nullptr;
    // The value last given to the plug-in. -1 lies outside the lane's range of 0 to 1, so a first
    // comparison against it always differs.
    float lastSent = -1.0f;
};

// What the command line asked for. A file left at its default, empty value means that its option
// was not given, and that part of the run is skipped.
struct Options
{
    juce::File bundle, midiFile, wavFile, loadState, saveState;
    double rate = 48000.0;
    double preroll = 0.0;
    double tail = 1.0;
    bool offline = false;
    int block = 512;
    // Negative means not given: the length then comes from the MIDI file's end plus the tail, or
    // is 1 s without a file.
    double seconds = -1.0;
    juce::Array<double> sweepRates;
    juce::Array<int> sweepBlocks;
    bool variableBlocks = false, state = false, listAllParameters = false, conformance = false;
    bool editor = false;
    juce::File uiSteps;
    std::vector<Lane> lanes;
};

// Always false, so a bool method can report and leave in one statement. The message goes to
// standard output, where it keeps its place among the step lines.
bool fail(const juce::String& message)
{
    std::cout << "error: " << message << std::endl;
    return false;
}

// A short chord progression at 120 bpm: four bars, one chord per bar, a melody on top.
bool writeDemoMidi(const juce::File& file)
{
    // With a tempo of 500000 microseconds a quarter, 960 ticks last half a second and a bar of
    // 3840 ticks lasts 2 s.
    constexpr int ticksPerQuarter = 960;
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0);
    track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4), 0);

    const int chords[4][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };
    const int melody[8] = { 72, 74, 76, 72, 69, 72, 74, 71 };

    for (int bar = 0; bar < 4; ++bar)
    {
        const double start = bar * 4 * ticksPerQuarter;
        // Each chord ends 10 ticks, about 5 ms, before the next begins. Note 60 is in the first
        // three chords: an off at the very tick of the next on could end the new note instead of
        // the old.
        const double end = start + 4 * ticksPerQuarter - 10;

        for (int note : chords[bar])
        {
            track.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) 90), start);
            track.addEvent(juce::MidiMessage::noteOff(1, note), end);
        }

        for (int half = 0; half < 2; ++half)
        {
            // Two half notes a bar, 1920 ticks apart: bar 1 starts at tick 3840 and plays
            // melody[2] there and melody[3] at 5760.
            const double s = start + half * 2 * ticksPerQuarter;
            track.addEvent(juce::MidiMessage::noteOn(1, melody[bar * 2 + half], (juce::uint8) 100), s);
            track.addEvent(juce::MidiMessage::noteOff(1, melody[bar * 2 + half]), s + 2 * ticksPerQuarter - 10);
        }
    }

    track.updateMatchedPairs();
    track.sort();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(ticksPerQuarter);
    midi.addTrack(track);

    file.getParentDirectory().createDirectory();
    // The file is written beside its target and moved over it only when complete, so a failed
    // write leaves an earlier file as it was.
    juce::TemporaryFile temp(file);
    {
        // The block around the stream closes it, and so flushes it, before the temporary file is
        // moved.
        juce::FileOutputStream out(temp.getFile());
        if (! out.openedOk() || ! midi.writeTo(out))
            return fail("cannot write " + file.getFullPathName());
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return fail("cannot write " + file.getFullPathName());

    std::cout << "demo midi: " << file.getFullPathName() << " (4 bars at 120 bpm, "
              << midi.getTrack(0)->getNumEvents() << " events)" << std::endl;
    return true;
}

// Merges the tracks of the file into one sequence whose times are seconds from the start, which is
// the form renderBlocks expects. The result is added to, not cleared first.
bool readMidi(const juce::File& file, juce::MidiMessageSequence& result)
{
    juce::FileInputStream in(file);
    juce::MidiFile midi;

    if (! in.openedOk() || ! midi.readFrom(in))
        return fail("cannot read the MIDI file " + file.getFullPathName());

    // Must come before the merge: it applies the file's tempo events across its tracks, and
    // renderBlocks multiplies the times by the sample rate.
    midi.convertTimestampTicksToSeconds();

    for (int t = 0; t < midi.getNumTracks(); ++t)
        result.addSequence(*midi.getTrack(t), 0.0);

    result.updateMatchedPairs();
    // renderBlocks walks the events once, front to back, and stops at the first one beyond the
    // block, so they must be in time order.
    result.sort();
    return true;
}

/** The module's own report of what reached its controller, when the module offers one, and its
    editor probe (one request line in, one reply line out). */
struct ControllerReport
{
    using Function = bool (*)(double*, int*, int*, int*);
    using ProbeFunction = int (*)(const char*, char*, int);

    // Opens the module's shared object by the same path the bundle layout gives. On Linux, opening
    // a file that is already loaded answers the loaded module, so the functions see the data of
    // the instance being hosted. If the library or a function is missing, the pointer stays null
    // and the methods answer with a text instead.
    explicit ControllerReport(const juce::File& bundle)
    {
        const auto so = bundle.getChildFile("Contents").getChildFile("x86_64-linux")
                            .getChildFile(bundle.getFileNameWithoutExtension() + ".so");
        if (library.open(so.getFullPathName()))
        {
            function = (Function) library.getFunction("mivoGetLastPrepareReport");
            probeFunction = (ProbeFunction) library.getFunction("mivoEditorProbe");
        }
    }

    juce::String probe(const juce::String& request) const
    {
        if (probeFunction == nullptr)
            return "error: the module has no editor probe";

        // Filled with zeros, so a probe that writes nothing reads as an empty reply. The size
        // passed along bounds what the module may write.
        std::vector<char> reply(64 * 1024);
        probeFunction(request.toRawUTF8(), reply.data(), (int) reply.size());
        return juce::String::fromUTF8(reply.data());
    }

    // Three outcomes: "unavailable" when the module exports no report, "not prepared" when the
    // function answers false, else the values it filled in. The host's block size is fetched
    // because the signature asks for it, but not printed.
    juce::String describe() const
    {
        double rate = 0.0;
        int hostBlock = 0, controllerBlock = 0, rounded = 0;

        if (function == nullptr)
            return "unavailable";

        if (! function(&rate, &hostBlock, &controllerBlock, &rounded))
            return "not prepared";

        return "rate=" + juce::String(rate) + " block=" + juce::String(controllerBlock)
               + " rounded=" + juce::String(rounded != 0 ? "yes" : "no");
    }

    // Keeps the module open for as long as the two function pointers are kept; they point into it.
    juce::DynamicLibrary library;
    Function function = nullptr;
    ProbeFunction probeFunction = nullptr;
};

// Filled by the thread that renders and read by others only once that thread has been joined, so
// it needs no lock.
struct RenderStats
{
    juce::int64 samples = 0;
    int blocks = 0;
    // The largest magnitude among the finite samples of the output channels.
    float peak = 0.0f;
    // Turns false at the first infinite or NaN sample and stays so for the rest of the render.
    bool finite = true;
};

/** What the host hears of each parameter's gestures and changes, by parameter index. */
struct GestureRecord : public juce::AudioProcessorListener
{
    // Called on the thread that makes the change, which is the audio thread for a lane's values,
    // hence the lock shared with take. A drag to the middle reads "b v0.500 e".
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        add(index, "v" + juce::String(value, 3));
    }

    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override { add(index, "b"); }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { add(index, "e"); }

    /** The parameter's events since the last take, oldest first ("-" for none). */
    juce::String take(int index)
    {
        // Reading and clearing happen under one lock, so an event that arrives meanwhile is
        // neither lost nor shown twice.
        const juce::ScopedLock sl(lock);
        auto& list = events[index];
        const auto text = list.isEmpty() ? juce::String("-") : list.joinIntoString(" ");
        list.clear();
        return text;
    }

    void add(int index, const juce::String& event)
    {
        const juce::ScopedLock sl(lock);
        auto& list = events[index];

        // Bounded: a plug-in that sends changes all the time must not grow the record without end.
        if (list.size() < 10000)
            list.add(event);
    }

    juce::CriticalSection lock;
    std::map<int, juce::StringArray> events;
};

/** Renders on a thread of its own, as a host's audio thread would. */
void renderBlocks(juce::AudioPluginInstance& plugin, double rate, juce::int64 totalSamples,
                  const std::function<int()>& nextBlockSize, const juce::MidiMessageSequence* midi,
                  juce::AudioFormatWriter* writer, bool realtime, RenderStats& stats,
                  juce::AudioBuffer<float>* output = nullptr, std::vector<BoundLane>* lanes = nullptr);

// The form the pre-roll and the checks use: no waiting for real time, no lanes, and back only when
// the thread has ended. The references the thread captures stay valid because of the join.
RenderStats render(juce::AudioPluginInstance& plugin, double rate, juce::int64 totalSamples,
                   const std::function<int()>& nextBlockSize, const juce::MidiMessageSequence* midi,
                   juce::AudioFormatWriter* writer)
{
    RenderStats stats;
    std::thread audioThread([&]() { renderBlocks(plugin, rate, totalSamples, nextBlockSize, midi, writer, false, stats); });
    audioThread.join();
    return stats;
}

/** Renders the blocks on the calling thread; in real time each block waits for its time. The
    output also goes to the buffer given (of totalSamples), when there is one. */
void renderBlocks(juce::AudioPluginInstance& plugin, double rate, juce::int64 totalSamples,
                  const std::function<int()>& nextBlockSize, const juce::MidiMessageSequence* midi,
                  juce::AudioFormatWriter* writer, bool realtime, RenderStats& stats,
                  juce::AudioBuffer<float>* output, std::vector<BoundLane>* lanes)
{
    // Real-time waits are measured from this one moment, so a late block does not push back those
    // after it.
    const auto start = juce::Time::getMillisecondCounterHiRes();

    {
        // processBlock works in place: one buffer carries the inputs in and the outputs back, so
        // it needs the larger of the two channel counts, and at least one.
        const int numChannels = juce::jmax(1, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
        const int numOut = plugin.getTotalNumOutputChannels();
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midiBuffer;
        // Kept across the blocks, so each event is handed over once and the search never starts
        // again from the front.
        int nextEvent = 0;

        while (stats.samples < totalSamples)
        {
            // The last block is cut to what is left: 1000 samples in blocks of 512 give 512 and
            // 488. The callback must answer at least 1, or the loop would not advance.
            const int n = (int) juce::jmin<juce::int64>(nextBlockSize(), totalSamples - stats.samples);
            // The last argument lets the buffer keep its memory when the size shrinks or returns,
            // so changing block sizes do not allocate each time.
            buffer.setSize(numChannels, n, false, false, true);
            buffer.clear();
            midiBuffer.clear();

            // As a host plays its lanes: each block starts with the lanes' values at its time.
            if (lanes != nullptr)
            {
                for (auto& l : *lanes)
                {
                    // The time of the block's first sample: the second block of 512 at 48000 Hz
                    // takes the lane's value at about 0.0107 s, and holds it for the whole block.
                    const auto v = l.lane->valueAt((double) stats.samples / rate);

                    // An exact comparison is enough: a flat stretch of the lane gives the
                    // identical number, and the plug-in is told only of changes.
                    if (v != l.lastSent)
                    {
                        l.parameter->setValueNotifyingHost(v);
                        l.lastSent = v;
                    }
                }
            }

            if (midi != nullptr)
            {
                for (; nextEvent < midi->getNumEvents(); ++nextEvent)
                {
                    const auto& m = midi->getEventPointer(nextEvent)->message;
                    // An event at 0.5 s and 48000 Hz falls on sample 24000. With blocks of 512
                    // that is in the block starting at 23552, at offset 448.
                    const auto pos = (juce::int64) std::floor(m.getTimeStamp() * rate);

                    // The event is left for a later block: nextEvent still points at it when the
                    // loop is entered again.
                    if (pos >= stats.samples + n)
                        break;

                    // Meta events such as tempo are consumed but not sent. An event that lies
                    // before the block is placed on its first sample, since an offset cannot be
                    // negative.
                    if (! m.isMetaEvent())
                        midiBuffer.addEvent(m, (int) juce::jmax<juce::int64>(0, pos - stats.samples));
                }
            }

            plugin.processBlock(buffer, midiBuffer);

            for (int c = 0; c < numOut; ++c)
            {
                // Output channels only: when the plug-in has more inputs than outputs, the
                // buffer's further channels are no output and are not judged.
                const auto* data = buffer.getReadPointer(c);

                for (int i = 0; i < n; ++i)
                {
                    // A value that is not finite is kept out of the peak, which would otherwise
                    // become infinite or depend on how NaN compares.
                    if (! std::isfinite(data[i]))
                        stats.finite = false;
                    else
                        stats.peak = juce::jmax(stats.peak, std::abs(data[i]));
                }
            }

            if (writer != nullptr)
                writer->writeFromAudioSampleBuffer(buffer, 0, n);

            // The target must hold totalSamples: each block is copied to where the samples before
            // it end. Channels beyond those of either side are left out.
            if (output != nullptr)
                for (int c = 0; c < juce::jmin(numOut, output->getNumChannels()); ++c)
                    output->copyFrom(c, (int) stats.samples, buffer, c, 0, n);

            stats.samples += n;
            ++stats.blocks;

            if (realtime)
            {
                // When the samples rendered so far should have been heard: 24000 at 48000 Hz are
                // due 500 ms after the start. A render that runs late skips the sleep and so
                // catches up.
                const auto due = start + (double) stats.samples / rate * 1000.0;
                const auto wait = due - juce::Time::getMillisecondCounterHiRes();

                if (wait > 0.0)
                    std::this_thread::sleep_for(std::chrono::microseconds((juce::int64) (wait * 1000.0)));
            }
        }
    }
}

// Carries one run from the options to its result. The work is split into parts that each print
// their lines and answer false on failure, and run calls them in a fixed order and stops at the
// first failure. The main render is held in a member, since it may go on in the background while
// steps are served.
class Host
{
public:
    explicit Host(Options o) : options(std::move(o)), report(options.bundle)
    {
        format = std::make_unique<juce::VST3PluginFormat>();
    }

    // The order matters: a given state is restored before playing, and the state is saved after it
    // and before the sweeps and checks prepare the plug-in anew. The instance is local, so it is
    // gone before the host's members.
    bool run()
    {
        if (! load())
            return false;

        // From before the instance exists: its interface script compiles while it is created.
        if (options.editor)
            std::cout << "watching script errors: " << report.probe("watch-errors") << std::endl;

        auto plugin = createInstance(options.rate, options.block);
        if (plugin == nullptr)
            return false;

        describe(*plugin);

        if (options.loadState != juce::File() && ! loadStateFile(*plugin))
            return false;

        const bool runsSteps = options.editor || options.uiSteps != juce::File();

        // Both ways include the main render: playMain does nothing else, runSteps plays at its
        // play step or after the last one.
        if (! (runsSteps ? runSteps(*plugin) : playMain(*plugin)))
            return false;

        if (options.saveState != juce::File() && ! saveStateFile(*plugin))
            return false;

        if ((! options.sweepRates.isEmpty() || ! options.sweepBlocks.isEmpty()) && ! sweep(*plugin))
            return false;

        if (options.variableBlocks && ! variableBlocks(*plugin))
            return false;

        if (options.state && ! checkState(*plugin))
            return false;

        if (options.conformance && ! mivo::host::runConformance(*plugin, options.rate, options.block))
            return fail("the conformance run failed");

        plugin->releaseResources();
        std::cout << "done" << std::endl;
        return true;
    }

private:
    // Fills the descriptions that createInstance and describe take their first entry from, so
    // neither may run before this has succeeded.
    bool load()
    {
        if (! options.bundle.isDirectory())
            return fail("no plug-in bundle at " + options.bundle.getFullPathName());

        format->findAllTypesForFile(descriptions, options.bundle.getFullPathName());

        if (descriptions.isEmpty())
            return fail("no VST3 plug-in found in " + options.bundle.getFullPathName());

        std::cout << "bundle: " << options.bundle.getFullPathName() << std::endl;
        return true;
    }

    // Makes an independent instance at each call; checkState uses it for its second and third.
    // Null after a failure that has already been printed, so callers just return false.
    std::unique_ptr<juce::AudioPluginInstance> createInstance(double rate, int block)
    {
        juce::String error;
        auto instance = format->createInstanceFromDescription(*descriptions[0], rate, block, error);

        if (instance == nullptr)
            fail("cannot create the plug-in: " + error);

        return instance;
    }

    void describe(juce::AudioPluginInstance& plugin)
    {
        const auto& d = *descriptions[0];
        std::cout << "name: " << plugin.getName() << "\n"
                  << "vendor: " << d.manufacturerName << "\n"
                  << "version: " << d.version << "\n"
                  << "category: " << d.category << "\n"
                  << "instrument: " << (d.isInstrument ? "yes" : "no") << "\n"
                  << "midi input: " << (plugin.acceptsMidi() ? "yes" : "no") << "\n";

        for (const bool isInput : { true, false })
        {
            const auto kind = juce::String(isInput ? "input" : "output");
            const int numBuses = plugin.getBusCount(isInput);
            std::cout << kind << " buses: " << numBuses << "\n";

            for (int b = 0; b < numBuses; ++b)
            {
                auto* bus = plugin.getBus(isInput, b);
                std::cout << kind << " bus " << b << ": " << bus->getName() << ", " << bus->getNumberOfChannels()
                          << " channels, " << bus->getCurrentLayout().getDescription()
                          << (bus->isEnabled() ? "" : " (disabled)") << "\n";
            }
        }

        // Besides the plug-in's own parameters a JUCE VST3 plug-in shows the bypass parameter
        // VST3 requires and, when it emulates MIDI controllers, one entry per channel and
        // controller through which the host delivers controllers, pitch bend and aftertouch.
        const auto& parameters = plugin.getParameters();
        auto* bypass = plugin.getBypassParameter();

        auto isControllerEntry = [](juce::AudioProcessorParameter* p) {
            // Both marks are needed: a parameter of the plug-in's own that merely cannot be
            // automated, or merely has such a name, still counts as its own.
            return ! p->isAutomatable() && p->getName(64).startsWith("MIDI CC ");
        };

        juce::Array<int> own;
        // The starting values stand for "none seen": with no own parameter, or with nothing else,
        // lastOwn < firstOther still holds and the order counts as right.
        int numControllerEntries = 0, lastOwn = -1, firstOther = parameters.size();

        for (int i = 0; i < parameters.size(); ++i)
        {
            auto* p = parameters[i];

            if (p == bypass || isControllerEntry(p))
            {
                numControllerEntries += p != bypass ? 1 : 0;
                // Finds whether the plug-in's own parameters come first: own ones at 0 to 2 and
                // the bypass at 3 give 2 < 3. An own one at 4 as well would give 4 > 3, printed as
                // "not first".
                firstOther = juce::jmin(firstOther, i);
            }
            else
            {
                own.add(i);
                lastOwn = i;
            }
        }

        std::cout << "parameters: " << parameters.size() << "\n"
                  << "plug-in parameters: " << own.size() << (lastOwn < firstOther ? "" : " (not first)") << "\n"
                  << "bypass parameter: " << (bypass != nullptr ? bypass->getName(64) : juce::String("none")) << "\n"
                  << "midi controller parameters: " << numControllerEntries << "\n";

        auto print = [&](int i) {
            auto* p = parameters[i];
            std::cout << "parameter " << i << ": " << p->getName(64) << " = " << p->getCurrentValueAsText()
                      << (p->isAutomatable() ? "" : " (not automatable)") << "\n";
        };

        if (options.listAllParameters)
        {
            for (int i = 0; i < parameters.size(); ++i)
                print(i);
        }
        else
        {
            // The plug-in's own parameters and the bypass; the controller entries only counted.
            for (int i = 0; i < parameters.size(); ++i)
                if (! isControllerEntry(parameters[i]))
                    print(i);
        }

        std::cout << std::flush;
    }

    // Gives the plug-in a full cycle: what an earlier prepare set up is released before the new
    // rate and block size are announced. It then prints what the module says reached its
    // controller.
    bool prepare(juce::AudioPluginInstance& plugin, double rate, int block)
    {
        plugin.releaseResources();
        plugin.setRateAndBufferSizeDetails(rate, block);
        plugin.prepareToPlay(rate, block);
        std::cout << "prepared: rate=" << rate << " block=" << block << "\n"
                  << "controller: " << report.describe() << std::endl;
        return true;
    }

    // Not in the background, startMain has already joined its thread when it returns; finishMain
    // is then left with closing the file and reporting.
    bool playMain(juce::AudioPluginInstance& plugin)
    {
        return startMain(plugin, false) && finishMain();
    }

    /** Prepares, pre-rolls and starts the main render: on this thread and to its end, or (in real
        time, for an open editor) on a thread of its own that finishMain waits for. */
    bool startMain(juce::AudioPluginInstance& plugin, bool inBackground)
    {
        // A new object for each main render, so done, the statistics and the writer start fresh.
        main = std::make_unique<MainRender>();
        main->hasMidi = options.midiFile != juce::File();

        if (main->hasMidi && ! readMidi(options.midiFile, main->midi))
            return false;

        main->seconds = options.seconds;
        // The demo file ends just before 8 s, so with the default tail it renders almost 9 s.
        if (main->seconds < 0.0)
            main->seconds = main->hasMidi ? main->midi.getEndTime() + options.tail : 1.0;

        main->lanes.clear();

        for (const auto& lane : options.lanes)
        {
            auto* p = parameterNamed(plugin, lane.parameterName);

            if (p == nullptr)
                return fail("no parameter \"" + lane.parameterName + "\" for the lane");

            // The lane's address in the options is kept, not a copy of its points.
            main->lanes.push_back({ &lane, p, -1.0f });
            std::cout << "lane: " << lane.parameterName << ", " << lane.points.size() << " points" << std::endl;
        }

        // As a host locates to the start: the lanes' first values reach the plug-in before it plays.
        if (! main->lanes.empty())
        {
            for (auto& l : main->lanes)
            {
                // Noted as sent, so the first block does not send the same value a second time.
                l.lastSent = l.lane->valueAt(0.0);
                l.parameter->setValueNotifyingHost(l.lastSent);
            }

            // A condition that never holds makes this a plain wait of 200 ms in which messages are
            // served.
            pumpUntil([] { return false; }, 200);
        }

        // Set before the plug-in is prepared, so that prepareToPlay already finds the mode the
        // render will use.
        plugin.setNonRealtime(options.offline);
        prepare(plugin, options.rate, options.block);

        if (options.preroll > 0.0)
        {
            const int block = options.block;
            // Runs to its end on a thread of its own before the main render starts, without notes,
            // lanes or a writer. Half a second at 48000 Hz is 24000 samples.
            const auto stats = render(plugin, options.rate, (juce::int64) std::ceil(options.preroll * options.rate),
                                      [block]() { return block; }, nullptr, nullptr);
            std::cout << "preroll: " << stats.samples << " samples" << std::endl;
        }

        if (options.wavFile != juce::File())
        {
            options.wavFile.getParentDirectory().createDirectory();
            // Held in the render's object: the target is replaced only in finishMain, once the
            // samples are written.
            main->temp = std::make_unique<juce::TemporaryFile>(options.wavFile);
            auto stream = std::make_unique<juce::FileOutputStream>(main->temp->getFile());

            if (! stream->openedOk())
                return fail("cannot write " + options.wavFile.getFullPathName());

            juce::WavAudioFormat wav;
            // The writer takes the stream over only when it is made. Until then the unique pointer
            // keeps it, so a refused format does not leak it.
            main->writer.reset(wav.createWriterFor(stream.get(), options.rate,
                                                   (unsigned int) plugin.getTotalNumOutputChannels(), 24, {}, 0));
            if (main->writer == nullptr)
                return fail("cannot write " + options.wavFile.getFullPathName());

            stream.release(); // the writer owns it now
        }

        const auto total = (juce::int64) std::ceil(main->seconds * options.rate);
        const int block = options.block;
        // The thread gets the bare pointer; it stays valid because finishMain resets main only
        // after the join.
        auto* m = main.get();

        // In the background this outlives startMain, so the locals are captured by value. The
        // plug-in is captured by reference and must live until finishMain has joined the thread.
        auto run = [this, &plugin, m, total, block, inBackground] {
            renderBlocks(plugin, options.rate, total, [block]() { return block; }, m->hasMidi ? &m->midi : nullptr,
                         m->writer.get(), inBackground, m->stats, nullptr, m->lanes.empty() ? nullptr : &m->lanes);
            // The last thing the thread does: whoever sees it true knows that no further block
            // will be processed.
            m->done = true;
        };

        if (inBackground)
        {
            std::cout << "playing in real time" << std::endl;
            main->thread = std::thread(run);
        }
        else
        {
            // Even without a window the blocks are processed away from the message thread, as they
            // would be in a host.
            std::thread(run).join();
        }

        return true;
    }

    // Ends the main render if there is one, and answers true if there is none. It can therefore be
    // called by a wait-play step and once more after the steps.
    bool finishMain()
    {
        if (main == nullptr)
            return true;

        if (main->thread.joinable())
        {
            // Messages are served while the render goes on, since the editor needs them. The limit
            // is the render's length plus 60 s; past it the join waits on without serving them.
            pumpUntil([this] { return main->done.load(); }, (int) (main->seconds * 1000.0) + 60000);
            main->thread.join();
        }

        // Copied after the join, when the thread no longer writes it, because main is gone by the
        // time the result is judged.
        const auto stats = main->stats;
        // Destroying the writer completes the WAV header and closes the file, which must be done
        // before it is moved to its place.
        main->writer.reset();

        if (main->temp != nullptr && ! main->temp->overwriteTargetFileWithTemporary())
            return fail("cannot write " + options.wavFile.getFullPathName());

        std::cout << "rendered: " << stats.samples << " samples (" << juce::String(main->seconds, 2) << " s) in "
                  << stats.blocks << " blocks"
                  << (main->hasMidi ? ", " + juce::String(main->midi.getNumEvents()) + " MIDI events from " + options.midiFile.getFileName() : juce::String())
                  << ", peak " << juce::String(stats.peak, 4)
                  << (options.wavFile != juce::File() ? ", written to " + options.wavFile.getFullPathName() : juce::String())
                  << std::endl;

        // Reset before the result is judged, so that a failing render, too, leaves no main render
        // behind.
        main.reset();

        if (! stats.finite)
            return fail("the output holds samples that are not finite");

        return true;
    }

    /** Keeps the host's and the plug-in's messages going (the plug-in's run on the host's loop once
        its editor is attached) until the condition holds or the time is up. */
    static bool pumpUntil(const std::function<bool()>& condition, int milliseconds)
    {
        // Must be called on the message thread, as it dispatches that thread's messages.
        const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

        for (;;)
        {
            if (condition())
                return true;

            // Asked once more at the deadline: a condition that came true with the last message
            // still counts as met.
            if (juce::Time::getMillisecondCounterHiRes() >= end)
                return condition();

            // Returns at once when the queue is empty; the short sleep then keeps the loop from
            // taking a whole core.
            if (! juce::dispatchNextMessageOnSystemQueue(true))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    /** Deletes the plug-in's window. JUCE's embedding component answers a configure event of the
        plug-in's window with an asynchronous call on itself that its destructor does not cancel:
        the window lets go of the plug-in's window first (as its destructor would), so that no
        new call is queued, and goes only after the calls queued until then have run. */
    static void closeEditor(std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        // Walks the window's whole component tree. The lambda calls itself through the
        // std::function it is stored in, which it captures by reference, so it works only while
        // this method runs.
        std::function<void(juce::Component&)> release = [&release](juce::Component& c) {
            if (auto* embed = dynamic_cast<juce::XEmbedComponent*>(&c))
                embed->removeClient();

            for (auto* child : c.getChildren())
                release(*child);
        };

        release(*editor);

        // Messages run in the order they were posted: once this one has run, so have the others.
        auto drained = std::make_shared<std::atomic<bool>>(false);

        // The flag is shared, not a local: should the wait give up after 10 s, the message can
        // still run later and needs somewhere to write.
        if (juce::MessageManager::callAsync([drained] { drained->store(true); }))
            pumpUntil([drained] { return drained->load(); }, 10000);

        editor.reset();
    }

    // The whole name has to match, upper and lower case included. Of several parameters with one
    // name the first is taken; null when there is none.
    static juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* p : plugin.getParameters())
            if (p->getName(256) == name)
                return p;

        return nullptr;
    }

    /** "TEXT (value V, steps N, label L)": what a host shows of the parameter. */
    static juce::String describeParameter(juce::AudioProcessorParameter& p)
    {
        return p.getCurrentValueAsText() + " (value " + juce::String(p.getValue(), 4) + ", steps "
               + juce::String(p.getNumSteps()) + ", label " + p.getLabel() + ")";
    }

    /** The reply to an until step's request: a host parameter's description or the probe's reply. */
    juce::String answer(juce::AudioPluginInstance& plugin, const juce::String& request) const
    {
        // Requests that begin with "param " show the host's view of the parameter, the rest go to
        // the module. An unknown name is answered in the probe's error form, so an until step
        // treats both alike.
        if (request.startsWith("param "))
        {
            auto* p = parameterNamed(plugin, request.fromFirstOccurrenceOf("param ", false, false).trim());
            return p != nullptr ? describeParameter(*p) : juce::String("error: no such parameter");
        }

        return report.probe(request);
    }

    /** Deactivates and activates the plug-in with the main render's settings, as a host does
        before every export. */
    bool reactivate(juce::AudioPluginInstance& plugin)
    {
        // While the render thread may still be in processBlock, the plug-in must not be released
        // and prepared under it. A render that has finished but was not yet collected does not
        // stand in the way.
        if (main != nullptr && ! main->done.load())
            return fail("reactivate while playing: wait-play first");

        plugin.releaseResources();
        plugin.setRateAndBufferSizeDetails(options.rate, options.block);
        plugin.prepareToPlay(options.rate, options.block);
        std::cout << "reactivated: rate=" << options.rate << " block=" << options.block << std::endl;
        return true;
    }

    /** Renders on a new audio thread and prints the level: "digital silence" when every sample is 0. */
    bool renderStep(juce::AudioPluginInstance& plugin, const juce::String& arguments)
    {
        // Two audio threads must not process one instance at the same time.
        if (main != nullptr && ! main->done.load())
            return fail("render while playing: wait-play first");

        const auto words = juce::StringArray::fromTokens(arguments, false);
        // Without arguments the first word reads as an empty string and so as 0, which the range
        // check refuses.
        const int ms = words[0].getIntValue();

        if (ms <= 0 || ms > 60000 || words.size() > 2 || (words.size() == 2 && ! juce::isPositiveAndBelow(words[1].getIntValue(), 128)))
            return fail("render needs a length of 1 to 60000 ms and at most a note number 0-127: \"" + arguments + "\"");

        juce::MidiMessageSequence notes;

        // Only the note's start is sent, so the note is still held when the step ends and can
        // sound into a later one.
        if (words.size() == 2)
            notes.addEvent(juce::MidiMessage::noteOn(1, words[1].getIntValue(), (juce::uint8) 100), 0.0);

        // Rounded up to whole samples: 15 ms at 44100 Hz are 661.5, rendered as 662.
        const auto total = (juce::int64) std::ceil(ms * options.rate / 1000.0);
        const int numOut = juce::jmax(1, plugin.getTotalNumOutputChannels());
        // Gathers the whole render for the RMS. At the largest length and rate allowed, 60 s at
        // 384000 Hz, that is 23040000 samples a channel, still within an int.
        juce::AudioBuffer<float> all(numOut, (int) total);
        all.clear();

        RenderStats stats;
        const int block = options.block;
        std::thread audioThread([&] {
            renderBlocks(plugin, options.rate, total, [block] { return block; }, notes.getNumEvents() > 0 ? &notes : nullptr,
                         nullptr, false, stats, &all);
        });
        audioThread.join();

        double sumOfSquares = 0.0;

        // One figure over the channels together, summed in double so that long renders of quiet
        // samples keep their precision.
        for (int c = 0; c < all.getNumChannels(); ++c)
            for (int i = 0; i < all.getNumSamples(); ++i)
                sumOfSquares += (double) all.getSample(c, i) * all.getSample(c, i);

        // The divisor is at least 1, so an empty buffer would give 0 and no division by zero.
        const auto rms = std::sqrt(sumOfSquares / (double) juce::jmax(1, all.getNumChannels() * all.getNumSamples()));
        // Half of full scale reads as -6.0 dBFS; the -400 keeps a value of 0 from becoming minus
        // infinity.
        const auto toDb = [](double v) { return juce::String(juce::Decibels::gainToDecibels(v, -400.0), 1) + " dBFS"; };

        std::cout << "render: " << stats.samples << " samples"
                  << (notes.getNumEvents() > 0 ? ", note " + words[1] : juce::String())
                  << (stats.peak == 0.0f ? juce::String(", digital silence")
                                         : ", peak " + toDb(stats.peak) + ", rms " + toDb(rms))
                  << std::endl;

        if (! stats.finite)
            return fail("the output holds samples that are not finite");

        return true;
    }

    /** Runs the steps (with --editor in the open editor's window) and plays (at the play step,
        else after them). */
    bool runSteps(juce::AudioPluginInstance& plugin)
    {
        juce::StringArray steps;

        if (options.uiSteps != juce::File())
        {
            // The size is checked before the text is loaded: more than 1 MiB is not taken for a
            // list of steps.
            if (! options.uiSteps.existsAsFile() || options.uiSteps.getSize() > 1024 * 1024)
                return fail("cannot read the interface steps " + options.uiSteps.getFullPathName());

            steps.addLines(options.uiSteps.loadFileAsString());
        }

        GestureRecord gestures;
        plugin.addListener(&gestures);

        // Takes the listener off on whichever path the method is left. It is declared after
        // gestures and so destroyed before it: the plug-in never holds a listener that is gone.
        struct ListenerRemover
        {
            ~ListenerRemover() { plugin.removeListener(&listener); }
            juce::AudioPluginInstance& plugin;
            juce::AudioProcessorListener& listener;
        } remover { plugin, gestures };

        std::unique_ptr<juce::AudioProcessorEditor> editor;

        if (options.editor)
        {
            // Without a window system JUCE's window code crashes on the first window.
            if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
                return fail("no display to open the editor on: set DISPLAY or run under xvfb-run");

            // The host owns the editor from here and has to delete it before the plug-in, which
            // closeEditor sees to after the steps.
            editor.reset(plugin.createEditorIfNeeded());

            if (editor == nullptr)
                return fail("the plug-in has no editor");

            editor->setOpaque(true);
            editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
            editor->setTopLeftPosition(0, 0);
            editor->setVisible(true);
            // Gives the new window its first messages before the size is read and the steps begin.
            pumpUntil([] { return false; }, 200);
            std::cout << "editor: " << editor->getWidth() << " x " << editor->getHeight() << std::endl;
        }

        bool played = false;
        bool ok = true;

        for (const auto& line : steps)
        {
            const auto step = line.trim();

            // Blank lines and lines that begin with # are skipped, so a list can be spaced and
            // annotated.
            if (step.isEmpty() || step.startsWith("#"))
                continue;

            // A step without a space, such as wait-play, is all verb and leaves rest empty.
            const auto verb = step.upToFirstOccurrenceOf(" ", false, false);
            const auto rest = step.fromFirstOccurrenceOf(" ", false, false).trim();

            if (verb == "probe" || verb == "query")
            {
                const auto reply = report.probe(rest);
                std::cout << "probe: " << rest << " -> " << reply << std::endl;

                // A request the editor could not answer leaves the steps after it meaningless.
                if (verb == "probe" && reply.startsWith("error: "))
                    ok = fail("the step \"" + step + "\" failed: " + reply.substring(7));
            }
            else if (verb == "param")
            {
                // The sign counts only with a space on both sides, so a name may hold a bare one.
                // Without it the whole rest is the name and the step only prints.
                const auto name = rest.upToFirstOccurrenceOf(" = ", false, false).trim();
                auto* p = parameterNamed(plugin, name);

                if (p == nullptr)
                    ok = fail("no parameter \"" + name + "\"");
                else if (rest.contains(" = "))
                {
                    // Kept within 0 to 1, the range of a normalised value: a step asking for 1.5
                    // sends 1.
                    const auto value = juce::jlimit(0.0f, 1.0f, rest.fromFirstOccurrenceOf(" = ", false, false).getFloatValue());
                    // The value goes out between the begin and the end of a gesture, as one
                    // complete touch of the control.
                    p->beginChangeGesture();
                    p->setValueNotifyingHost(value);
                    p->endChangeGesture();
                    std::cout << "param: " << name << " = " << value << std::endl;
                }
                else
                    std::cout << "param: " << name << " -> " << describeParameter(*p) << std::endl;
            }
            else if (verb == "gestures")
            {
                auto* p = parameterNamed(plugin, rest);

                if (p == nullptr)
                    ok = fail("no parameter \"" + rest + "\"");
                else
                    std::cout << "gestures: " << rest << " -> " << gestures.take(p->getParameterIndex()) << std::endl;
            }
            else if (verb == "wait")
            {
                // The time is spent serving messages, so the editor goes on drawing and reacting.
                pumpUntil([] { return false; }, rest.getIntValue());
            }
            else if (verb == "until")
            {
                // "2000 param Gain ~ dB" splits into 2000 ms, the request "param Gain", the
                // separator " ~ " and the expected "dB".
                const int ms = rest.upToFirstOccurrenceOf(" ", false, false).getIntValue();
                const auto query = rest.fromFirstOccurrenceOf(" ", false, false);
                // The separators are tried in this order, and the first one found anywhere in the
                // text decides, even if another stands before it. Without one of the other three,
                // the text is split at " = ".
                const juce::String separator = query.contains(" != ") ? " != "
                                               : query.contains(" !~ ") ? " !~ "
                                               : query.contains(" ~ ")  ? " ~ "
                                                                        : " = ";
                const auto request = query.upToFirstOccurrenceOf(separator, false, false).trim();
                const auto expected = query.fromFirstOccurrenceOf(separator, false, false).trim();
                juce::String reply;
                const bool met = pumpUntil([&] {
                    // Asked anew after each message served or millisecond slept. The reply lives
                    // outside the lambda, so the last one is there to print.
                    reply = answer(plugin, request).trim();

                    if (separator == " ~ " || separator == " !~ ")
                        return reply.contains(expected) == (separator == " ~ ");

                    return separator == " != " ? reply != expected : reply == expected;
                }, ms);
                std::cout << "until: " << request << separator << expected << " -> " << reply
                          << (met ? " (met)" : " (timed out)") << std::endl;

                // A time-out on an ordinary reply is printed and the steps go on. The 7 characters
                // cut off are the reply's own "error: ", which fail puts in front again.
                if (! met && reply.startsWith("error: "))
                    ok = fail("the step \"" + step + "\" failed: " + reply.substring(7));
            }
            else if (verb == "play")
            {
                // In the background, so the following steps run while it plays. A second play step
                // ends the steps: there is one main render in a run.
                ok = ! played && startMain(plugin, true);
                played = true;
            }
            else if (verb == "wait-play")
            {
                // Also right when the render has already been collected or was never started; it
                // then answers true at once.
                ok = finishMain();
            }
            else if (verb == "save-state")
            {
                // The method takes its path from the options, so the step's file replaces the one
                // given there. Relative names count from the working directory.
                options.saveState = juce::File::getCurrentWorkingDirectory().getChildFile(rest);
                ok = saveStateFile(plugin);
            }
            else if (verb == "load-state")
            {
                options.loadState = juce::File::getCurrentWorkingDirectory().getChildFile(rest);
                ok = loadStateFile(plugin);
            }
            else if (verb == "reactivate")
            {
                ok = reactivate(plugin);
            }
            else if (verb == "render")
            {
                ok = renderStep(plugin, rest);
            }
            else
            {
                ok = fail("unknown step \"" + step + "\"");
            }

            if (! ok)
                break;
        }

        // Steps without a play step still get their main render, in real time and with the editor
        // still open.
        if (ok && ! played)
            ok = startMain(plugin, true);

        // A failed step still lets a started render end: its thread is never left running.
        if (! finishMain())
            ok = false;

        // The window goes before the plug-in, with the plug-in's messages still served.
        if (editor != nullptr)
        {
            // closeEditor serves the messages already queued; the wait after it serves those that
            // deleting the window brings.
            closeEditor(editor);
            pumpUntil([] { return false; }, 100);
            std::cout << "editor closed" << std::endl;
        }

        return ok;
    }

    // What the render thread works with, kept in one object on the heap so that its addresses hold
    // while startMain has long returned. Apart from done, the host leaves what the thread writes
    // alone until it has joined it.
    struct MainRender
    {
        juce::MidiMessageSequence midi;
        bool hasMidi = false;
        double seconds = 1.0;
        std::unique_ptr<juce::TemporaryFile> temp;
        // Declared after temp and so destroyed before it: the file is closed by the time the
        // temporary file is deleted.
        std::unique_ptr<juce::AudioFormatWriter> writer;
        RenderStats stats;
        std::vector<BoundLane> lanes;
        std::thread thread;
        // Atomic because the message thread polls it while the render thread is running.
        std::atomic<bool> done { false };
    };

    static juce::MidiMessageSequence testNotes(double rate, juce::int64 length)
    {
        // A note every 100 ms, so every block size meets events at odd positions.
        juce::MidiMessageSequence seq;
        const double seconds = (double) length / rate;

        // Each note lasts 50 ms. At 44100 Hz the second begins at sample 4410, which in blocks of
        // 512 is offset 314 of the ninth.
        for (double t = 0.0; t < seconds; t += 0.1)
        {
            seq.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), t);
            seq.addEvent(juce::MidiMessage::noteOff(1, 60), t + 0.05);
        }

        seq.sort();
        return seq;
    }

    // Runs every pairing of the rates and block sizes, preparing the plug-in for each, and stops
    // at the first whose output is not finite. It leaves the plug-in prepared for the last pair.
    bool sweep(juce::AudioPluginInstance& plugin)
    {
        auto rates = options.sweepRates;
        auto blocks = options.sweepBlocks;

        // A list not given stands for the run's own value, so sweeping the rates alone uses the
        // block size of --block.
        if (rates.isEmpty())
            rates.add(options.rate);
        if (blocks.isEmpty())
            blocks.add(options.block);

        for (auto rate : rates)
        {
            for (auto block : blocks)
            {
                prepare(plugin, rate, block);
                // At least 8 blocks and about 50 ms, whichever is longer.
                const auto total = juce::jmax<juce::int64>((juce::int64) block * 8, (juce::int64) (rate * 0.05));
                // The notes cover the same length as the render: a block of 64 at 48000 Hz gives
                // the larger of 512 and 2400 samples, which is 38 blocks.
                const auto notes = testNotes(rate, total);
                const auto stats = render(plugin, rate, total, [block]() { return block; }, &notes, nullptr);

                std::cout << "sweep: rate=" << rate << " block=" << block << " blocks=" << stats.blocks
                          << " samples=" << stats.samples << (stats.finite ? " ok" : " NOT FINITE") << std::endl;

                if (! stats.finite)
                    return fail("output not finite at rate " + juce::String(rate) + ", block " + juce::String(block));
            }
        }

        return true;
    }

    bool variableBlocks(juce::AudioPluginInstance& plugin)
    {
        // Prepared for the largest block: the sizes that follow may be smaller than announced but
        // never larger.
        prepare(plugin, options.rate, options.block);

        // A fixed seed gives the same sequence of sizes at each run, so a failure can be repeated.
        juce::Random random(4711);
        const int maxBlock = options.block;
        const auto total = (juce::int64) (options.rate * 2.0);
        const auto notes = testNotes(options.rate, total);
        // nextInt answers 0 to maxBlock - 1, so the sizes run from 1 to maxBlock. An empty block
        // never occurs, and the render always advances.
        const auto stats = render(plugin, options.rate, total,
                                  [&random, maxBlock]() { return 1 + random.nextInt(maxBlock); }, &notes, nullptr);

        std::cout << "variable blocks: up to " << maxBlock << ", blocks=" << stats.blocks << " samples=" << stats.samples
                  << (stats.finite ? " ok" : " NOT FINITE") << std::endl;

        // fail answers false, so the message appears only when the output was bad and the result
        // is right either way.
        return stats.finite || fail("output not finite with variable block sizes");
    }

    bool loadStateFile(juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock chunk;

        // The size is looked at before the file is read: more than 256 MiB is refused, and so is
        // an empty file.
        if (options.loadState.getSize() > 256 * 1024 * 1024 || ! options.loadState.loadFileAsData(chunk) || chunk.isEmpty())
            return fail("cannot read the state " + options.loadState.getFullPathName());

        juce::MemoryBlock hostState;
        // The file holds only the module's chunk. The host's current state serves as the wrapper
        // around it, so its other parts go back as they were.
        plugin.getStateInformation(hostState);
        const auto withChunk = withComponentChunk(hostState, chunk);

        if (withChunk.isEmpty())
            return fail("the plug-in's state has no component part to replace");

        plugin.setStateInformation(withChunk.getData(), (int) withChunk.getSize());
        std::cout << "state restored: " << options.loadState.getFullPathName() << " (" << describeTree(chunk) << ")"
                  << std::endl;
        return true;
    }

    bool saveStateFile(juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock hostState;
        plugin.getStateInformation(hostState);
        const auto chunk = componentChunk(hostState);

        if (chunk.isEmpty())
            return fail("the plug-in gave no state");

        options.saveState.getParentDirectory().createDirectory();
        // Written in full beside the target and then moved over it, so a failed save does not
        // spoil an earlier state file.
        juce::TemporaryFile temp(options.saveState);

        if (! temp.getFile().replaceWithData(chunk.getData(), chunk.getSize()) || ! temp.overwriteTargetFileWithTemporary())
            return fail("cannot write " + options.saveState.getFullPathName());

        std::cout << "state saved: " << options.saveState.getFullPathName() << " (" << describeTree(chunk) << ")" << std::endl;
        return true;
    }

    /** The module's own chunk inside the host-side state (the component part). */
    static juce::MemoryBlock componentChunk(const juce::MemoryBlock& hostState)
    {
        juce::MemoryBlock chunk;

        // The hosted plug-in's state is XML in JUCE's binary form, with the component's bytes as
        // text in an IComponent element. The chunk stays empty if the XML or the element is
        // missing, which callers take as no state.
        if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName("IComponent"))
                chunk.fromBase64Encoding(component->getAllSubText());

        return chunk;
    }

    // The reverse of componentChunk: the same wrapper with other bytes in it. The result is empty
    // when the host state cannot be read as XML.
    static juce::MemoryBlock withComponentChunk(const juce::MemoryBlock& hostState, const juce::MemoryBlock& chunk)
    {
        juce::MemoryBlock result;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), (int) hostState.getSize()))
        {
            if (auto* component = xml->getChildByName("IComponent"))
            {
                // The old text goes first; adding alone would leave both chunks in the element,
                // one after the other.
                component->deleteAllTextElements();
                // Must be MemoryBlock's own text form, the counterpart of the fromBase64Encoding
                // that componentChunk reads with.
                component->addTextElement(chunk.toBase64Encoding());
            }

            juce::AudioProcessor::copyXmlToBinary(*xml, result);
        }

        return result;
    }

    static juce::String describeTree(const juce::MemoryBlock& chunk)
    {
        // Reads the chunk in place without copying it. Bytes that are no tree give a text and no
        // failure, since this only serves the printed lines.
        juce::MemoryInputStream in(chunk, false);
        const auto tree = juce::ValueTree::readFromStream(in);

        if (! tree.isValid())
            return "no value tree";

        juce::String text = tree.getType().toString();

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName(i);
            text << " " << name.toString() << "=" << tree.getProperty(name).toString();
        }

        // Children appear by their type alone; their properties and their own children are left
        // out to keep this to one line.
        for (const auto& child : tree)
            text << " [" << child.getType().toString() << "]";

        return text;
    }

    /** What a host shows of every parameter: name, value, default and steps. */
    static juce::StringArray parameterTexts(juce::AudioPluginInstance& plugin)
    {
        juce::StringArray texts;

        // The order of the parameters counts too: checkState compares the lists entry by entry, so
        // two that have changed places are a difference.
        for (auto* p : plugin.getParameters())
            texts.add(p->getName(64) + " = " + p->getCurrentValueAsText() + " default " + juce::String(p->getDefaultValue())
                      + " steps " + juce::String(p->getNumSteps()));

        return texts;
    }

    // Three instances take part: the given one supplies the state, the second must reproduce it,
    // and the third must ignore damaged ones. The given instance is only read, so its state is the
    // same afterwards.
    bool checkState(juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock saved;
        plugin.getStateInformation(saved);
        const auto chunk = componentChunk(saved);

        std::cout << "state: " << saved.getSize() << " bytes, module chunk " << chunk.getSize() << " bytes\n"
                  << "state tree: " << describeTree(chunk) << std::endl;

        if (saved.isEmpty() || chunk.isEmpty())
            return fail("the plug-in saved no state");

        auto second = createInstance(options.rate, options.block);
        if (second == nullptr)
            return false;

        // A further instance publishes its parameters before it has built what they control.
        if (parameterTexts(*second) != parameterTexts(plugin))
            return fail("the second instance's parameters differ from the first's");

        std::cout << "second instance: the same parameters" << std::endl;

        // The whole host state goes in, but only the module's chunk is compared, byte for byte.
        // The plug-in must therefore write equal states as equal bytes.
        second->setStateInformation(saved.getData(), (int) saved.getSize());
        juce::MemoryBlock restored;
        second->getStateInformation(restored);

        if (componentChunk(restored) != chunk)
            return fail("the second instance's state differs after the restore");

        std::cout << "state restore: second instance matches" << std::endl;

        // Damaged chunks: a fresh instance must stay as it was and keep working.
        auto third = createInstance(options.rate, options.block);
        if (third == nullptr)
            return false;

        juce::MemoryBlock fresh;
        third->getStateInformation(fresh);
        // The measure for both damaged chunks: the third instance's own state before it was given
        // anything.
        const auto freshChunk = componentChunk(fresh);

        // The first half of a real chunk: it begins as a proper one does and then breaks off.
        juce::MemoryBlock truncated(chunk.getData(), chunk.getSize() / 2);
        // 256 repeats of four bytes, 1024 in all, that do not come from the plug-in.
        juce::MemoryBlock foreign;
        for (int i = 0; i < 256; ++i)
            foreign.append("\x7f\xff\x01\x80", 4);

        for (const auto* bad : { &truncated, &foreign })
        {
            // The wrapper stays well formed and only the bytes inside are bad, so the damage
            // reaches the module and is not stopped by the host's own reading.
            const auto data = withComponentChunk(saved, *bad);
            third->setStateInformation(data.getData(), (int) data.getSize());
            juce::MemoryBlock after;
            third->getStateInformation(after);

            // Both chunks go to the same instance in turn, so the second also shows that the first
            // did no harm.
            if (componentChunk(after) != freshChunk)
                return fail("a damaged chunk changed the state");
        }

        prepare(*third, options.rate, options.block);
        const int block = options.block;
        // Four blocks without notes: enough to see that the instance still processes after what it
        // was given.
        const auto stats = render(*third, options.rate, block * 4, [block]() { return block; }, nullptr, nullptr);

        if (! stats.finite)
            return fail("output not finite after a damaged chunk");

        std::cout << "state damaged: truncated and foreign chunks left the state unchanged" << std::endl;
        return true;
    }

    // Declared before report, which is built from its bundle; members are made in the order of
    // their declaration.
    Options options;
    // Declared before format and so destroyed after it: the module stays open here until the
    // format is gone.
    ControllerReport report;
    // Null while there is no main render, which is what reactivate, renderStep and finishMain
    // test.
    std::unique_ptr<MainRender> main;
    std::unique_ptr<juce::VST3PluginFormat> format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

// One bad item refuses the whole list, and an empty list is refused as well. The limits are
// included in the range; the values before a bad item stay in result, so it must not be used after
// a false.
template <typename T>
bool parseList(const juce::String& text, juce::Array<T>& result, T minValue, T maxValue)
{
    for (const auto& item : juce::StringArray::fromTokens(text, ",", ""))
    {
        const auto trimmed = item.trim();

        // An empty item passes this test but reads as 0, which lies below the lower limit of both
        // lists, so "48000,,44100" is refused.
        if (! trimmed.containsOnly("0123456789."))
            return false;

        // Read as a double for both types, so a block size of "512.7" becomes 512.
        const T value = (T) trimmed.getDoubleValue();

        if (value < minValue || value > maxValue)
            return false;

        result.add(value);
    }

    return ! result.isEmpty();
}

// Turns the arguments into options and a run, and answers the exit code: 0 for success, 1 for a
// run that failed, 2 for arguments it could not take. Everything is parsed before the plug-in is
// loaded.
int runWithArguments(const juce::StringArray& args)
{
    if (args.size() == 2 && args[0] == "--write-demo-midi")
        return writeDemoMidi(juce::File::getCurrentWorkingDirectory().getChildFile(args[1])) ? 0 : 1;

    // The bundle has to come first; an option in its place is taken for a mistake.
    if (args.isEmpty() || args[0].startsWith("--"))
        return usage();

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    Options o;
    // An absolute path is taken as it is, a relative one from the working directory.
    o.bundle = cwd.getChildFile(args[0]);

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // Options that need a text test hasValue in their own condition. Without a value they
        // match no branch and end at the usage text.
        const auto value = hasValue ? args[i + 1] : juce::String();

        // Reads the next argument as a number and steps past it. Digits and dots only, so negative
        // values are refused; both limits are allowed. The target may have been written even when
        // this answers false, which is why callers pass d and copy it only on success.
        auto number = [&](double minValue, double maxValue, double& target) {
            if (! hasValue || ! value.containsOnly("0123456789.") || value.isEmpty())
                return false;
            target = value.getDoubleValue();
            // The loop's index is captured by reference, so the value is not read again as an
            // option.
            ++i;
            return target >= minValue && target <= maxValue;
        };

        double d = 0.0;

        if (a == "--rate")
        {
            if (! number(8000.0, 384000.0, d))
                return usage();
            o.rate = d;
        }
        else if (a == "--block")
        {
            if (! number(1.0, 65536.0, d))
                return usage();
            o.block = (int) d;
        }
        else if (a == "--seconds")
        {
            if (! number(0.0, 3600.0, d))
                return usage();
            o.seconds = d;
        }
        else if (a == "--tail")
        {
            if (! number(0.0, 600.0, d))
                return usage();
            o.tail = d;
        }
        else if (a == "--midi" && hasValue)
            o.midiFile = cwd.getChildFile(args[++i]);
        else if (a == "--wav" && hasValue)
            o.wavFile = cwd.getChildFile(args[++i]);
        else if (a == "--load-state" && hasValue)
            o.loadState = cwd.getChildFile(args[++i]);
        else if (a == "--save-state" && hasValue)
            o.saveState = cwd.getChildFile(args[++i]);
        else if (a == "--preroll")
        {
            if (! number(0.0, 60.0, d))
                return usage();
            o.preroll = d;
        }
        else if (a == "--offline")
            o.offline = true;
        else if (a == "--lane" && hasValue)
        {
            Lane lane;

            if (! parseLane(args[++i], lane))
                return usage();

            o.lanes.push_back(std::move(lane));
        }
        else if (a == "--sweep-rates" && hasValue)
        {
            if (! parseList<double>(args[++i], o.sweepRates, 8000.0, 384000.0))
                return usage();
        }
        else if (a == "--sweep-blocks" && hasValue)
        {
            if (! parseList<int>(args[++i], o.sweepBlocks, 1, 65536))
                return usage();
        }
        else if (a == "--variable-blocks")
            o.variableBlocks = true;
        else if (a == "--state")
            o.state = true;
        else if (a == "--list-parameters")
            o.listAllParameters = true;
        else if (a == "--conformance")
            o.conformance = true;
        else if (a == "--editor")
            o.editor = true;
        else if (a == "--ui" && hasValue)
            o.uiSteps = cwd.getChildFile(args[++i]);
        else
            return usage();
    }

    Host host(o);
    return host.run() ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[])
{
    // Every line leaves at once: a host that dies still shows how far it came.
    std::cout << std::unitbuf;

    // Before the host's own JUCE starts: nothing of it may serve the plug-in.
    if (argc >= 3 && std::string(argv[2]) == "--direct")
        return mivo::host::runDirect(argv[1], std::vector<std::string>(argv + 3, argv + argc));

    // The arguments are read as UTF-8, so file and parameter names beyond ASCII arrive whole. The
    // program's own name is left out.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::CharPointer_UTF8(argv[i]));

    // Before JUCE opens the display: the editor's window needs the atoms.
    const mivo::host::WindowManagerAtoms atoms;

    int result;
    {
        // Lives in a block of its own: the host and its plug-in are gone when runWithArguments
        // returns, then JUCE shuts down, and only then does main return the result.
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = runWithArguments(args);
    }
    return result;
}
