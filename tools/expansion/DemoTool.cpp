// The demo's own tool: builds the demo expansion from drum kits, writes the demo groove, and
// checks and draws what the plug-in rendered from it.

#include "HydrogenKit.h"
#include "codec/CheckedFlacAudioFormat.h"
#include "controller/files/FrontendHandler.h"
#include "pools/expansion/ExpansionHandler.h"
#include "pools/expansion/ExpansionPackage.h"
#include "KitExpansion.h"
#include "PluginState.h"
#include "NoteReplay.h"
#include "OnsetCheck.h"
#include "RenderPicture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
using namespace mivo::expansion;

// How much louder than the dry render the tail after the last note must be to call the effects heard.
constexpr float minTailGaindB = 6.0f;

// Prints the help to the error stream and returns 2, so a script can tell a wrong call from a job
// that failed, for which the commands return 1.
int usage()
{
    std::cerr << "usage: mivo_demo build-expansion (--kits FOLDER [--kit NAME]... | --sfz FOLDER) [--expansions FOLDER] [--name NAME]\n"
                 "                                  [--replace] [--package FILE]\n"
                 "       mivo_demo write-state --map REFERENCE [--effect NAME[:ID=VALUE,...]]... --out FILE\n"
                 "       mivo_demo write-groove FILE.mid\n"
                 "       mivo_demo check --wav FILE --midi FILE [--dry FILE] [--state FILE [--block N]] [--png FILE]\n"
                 "  build-expansion  one sample map per Hydrogen kit below --kits (or only the kits named, by\n"
                 "                   folder or kit name), or per SFZ file in --sfz (its samples found\n"
                 "                   relative to it), written as the expansion NAME (default \"Hydrogen Drums\"\n"
                 "                   for kits, the folder's name for SFZ) into the expansions folder (default:\n"
                 "                   the installed plug-in's). An expansion of that name that is there already\n"
                 "                   is kept unless --replace is given, which replaces it whole. With --package\n"
                 "                   also packed into FILE (\".mr1\" and its parts), which a script installs\n"
                 "                   with installExpansionFromPackage\n"
                 "  write-state      the plug-in's state chunk with the sample map REFERENCE selected\n"
                 "                   (\"{EXP::Expansion}Map\"), for a host to restore (fails when the map\n"
                 "                   has no zones); each --effect goes into the next effect slot with\n"
                 "                   the parameter values given (\"Delay:Mix=0.3,Feedback=0.4\")\n"
                 "  write-groove     the demo's drum groove (GM drum notes) as a MIDI file\n"
                 "  check            fails unless the WAV is loud enough and has onsets at the MIDI file's\n"
                 "                   note times; draws waveform and spectrogram into the PNG. With --dry\n"
                 "                   (the same notes rendered without effects) it also measures the tail\n"
                 "                   after the last note against the dry one, and fails unless the\n"
                 "                   effects ring on louder. With --state (the chunk the checked render\n"
                 "                   played, rendered in blocks of N, default 512) the notes are played\n"
                 "                   again through the plug-in, and a note the engine did not let sound\n"
                 "                   is named as dropped, with why, instead of counted as missed\n";
    return 2;
}

// Gives the argument after the first occurrence of the name, and an empty text when the name is
// absent or comes last. Callers therefore treat "not given" and "empty" alike. Options that may be
// repeated, --kit and --effect, are collected by their commands in loops of their own.
juce::String option(const juce::StringArray& args, const juce::String& name)
{
    const auto i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
}

// Relative paths are resolved against the working directory and absolute ones stay as they are. An
// option that was not given becomes an empty File, which callers compare with juce::File() to tell
// whether it was used.
juce::File fileOption(const juce::StringArray& args, const juce::String& name)
{
    const auto text = option(args, name);
    return text.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile(text);
}

// Where the installed plug-in looks for expansions: its application-data folder's "Expansions",
// or the folder a link file there names.
juce::File getProductExpansionFolder()
{
    auto folder = mivo::FrontendHandler::getAppDataDirectory().getChildFile(mivo::ExpansionHandler::expansionsFolderName);
    const auto link = mivo::FileHandlerBase::getLinkFile(folder);

    // The trim removes a line end after the path in the link file. When the text leads to no
    // folder, the default location below is used.
    if (link.existsAsFile())
        if (auto target = mivo::FileHandlerBase::getExistingFolderFromLinkText(link.loadFileAsString().trim());
            target != juce::File())
            return target;

    return folder;
}

// Checks the arguments, the source and the target folder in turn, then builds and, if asked, packs
// the result. The first failure ends the command, so nothing is built from a call that is only
// partly valid.
int buildExpansion(const juce::StringArray& args)
{
    const auto kits = fileOption(args, "--kits");
    const auto sfz = fileOption(args, "--sfz");
    auto expansions = fileOption(args, "--expansions");

    if (expansions == juce::File())
        expansions = getProductExpansionFolder();
    auto name = option(args, "--name").trim();

    // Prints the message and yields the exit code, so each failing step can return fail(...) in
    // one statement.
    const auto fail = [](const juce::String& message) {
        std::cout << "error: " << message << std::endl;
        return 1;
    };

    // A mistyped folder has to be named here: the test below sees only that it is no directory and
    // would answer with the general help text.
    for (const auto& [flag, folder] : { std::pair { "--kits", kits }, std::pair { "--sfz", sfz } })
        if (folder != juce::File() && ! folder.isDirectory())
            return fail(juce::String(flag) + ": " + folder.getFullPathName()
                        + (folder.exists() ? " is a file, not a folder" : " does not exist"));

    // Equal results mean that both sources are given or neither is; exactly one must be a folder.
    // From here on, kits.isDirectory() alone decides between the two kinds of source.
    if (kits.isDirectory() == sfz.isDirectory())
        return usage();

    // Must follow the source test, because the default for SFZ comes from the folder's name. For a
    // source folder "Brushes", the expansion is called "Brushes" too.
    if (name.isEmpty())
        name = kits.isDirectory() ? juce::String("Hydrogen Drums") : sfz.getFileName();

    // The name becomes a folder below the expansions folder, so it is checked, whether typed or
    // derived, before root is formed from it.
    if (const auto r = mivo::ExpansionHandler::checkFolderName(name); r.failed())
        return fail(r.getErrorMessage());

    juce::Array<juce::File> folders;

    if (kits.isDirectory())
    {
        juce::StringArray only;

        // Walks all arguments because option() gives only the first match. The list stays empty
        // when no kit is named, and is then handed on as such.
        for (int i = 0; i + 1 < args.size(); ++i)
            if (args[i] == "--kit")
                only.add(args[i + 1]);

        if (const auto r = KitExpansion::selectKits(kits, only, folders); r.failed())
            return fail(r.getErrorMessage());
    }

    // Sessions name the maps of the expansion there: only the user's word replaces it.
    const auto root = expansions.getChildFile(name);
    const auto log = [](const juce::String& line) { std::cout << line << std::endl; };
    // Comes before the tests on root, which therefore judge the folder as it stands after the
    // clearing.
    KitExpansion::clearLeftovers(root, log);

    // Tested before --replace is looked at, so that flag cannot make the build overwrite a folder
    // that holds something other than an expansion.
    if (root.exists() && ! mivo::ExpansionHandler::isExpansionFolder(root))
        return fail(root.getFullPathName() + " is there and holds no expansion; it is left alone");

    // The message counts the sample maps found at any depth below "SampleMaps", so the user sees
    // how much --replace would discard.
    if (root.exists() && ! args.contains("--replace"))
        return fail("the expansion \"" + name + "\" is there already (" + root.getFullPathName() + ", "
                    + KitExpansion::countOf(root.getChildFile("SampleMaps").findChildFiles(juce::File::findFiles, true, "*.xml").size(),
                                            "sample map")
                    + "); --replace replaces it whole, --name builds one of another name");

    // Filled by whichever build function runs below, and read only after the result has been found
    // good.
    KitExpansion::Report report;
    juce::Result result = juce::Result::ok();

    if (kits.isDirectory())
    {
        std::cout << "building the expansion \"" << name << "\" from " << KitExpansion::countOf(folders.size(), "kit") << " in "
                  << kits.getFullPathName() << std::endl;
        result = KitExpansion::build(folders, root, name, report, log);
    }
    else
    {
        const auto files = KitExpansion::findSfzFiles(sfz);
        std::cout << "building the expansion \"" << name << "\" from " << KitExpansion::countOf(files.size(), "SFZ file") << " in "
                  << sfz.getFullPathName() << std::endl;
        result = KitExpansion::buildFromSfz(files, root, name, report, log);
    }

    if (result.failed())
        return fail(result.getErrorMessage());

    std::cout << "expansion: " << root.getFullPathName() << " (" << KitExpansion::countOf(report.mapNames.size(), "sample map")
              << ", " << KitExpansion::countOf(report.numZones, "zone") << ", " << juce::File::descriptionOfSizeInBytes(report.numBytes) << ")"
              << std::endl;

    // Packs the finished folder, so it can only come after a successful build. If packing fails
    // the command returns 1, but the expansion built above stays where it is.
    if (const auto package = fileOption(args, "--package"); package != juce::File())
    {
        // Reference counted: the var made from it in the call below takes it over, so it is not
        // deleted here.
        auto* metadata = new juce::DynamicObject();
        metadata->setProperty("Name", mivo::FrontendHandler::productName);
        metadata->setProperty("Version", mivo::FrontendHandler::productVersion);
        metadata->setProperty("Company", mivo::FrontendHandler::companyName);
        metadata->setProperty("BitDepth", 24);

        if (const auto r = mivo::ExpansionPackage::write(root, package, juce::var(metadata)); r.failed())
            return fail(r.getErrorMessage());

        std::cout << "package: " << package.getFullPathName() << std::endl;
    }

    return 0;
}

// Parses every effect before the state is written, so one malformed --effect ends the command with
// no file written.
int writeState(const juce::StringArray& args)
{
    const auto reference = option(args, "--map");
    const auto out = fileOption(args, "--out");

    if (reference.isEmpty() || out == juce::File())
        return usage();

    std::vector<EffectChoice> effects;
    juce::StringArray names;

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] != "--effect")
            continue;

        EffectChoice choice;

        // A trailing --effect without a value is passed to the parser as an empty text, which
        // leaves the verdict and the message to the parser.
        if (auto r = EffectChoice::parse(i + 1 < args.size() ? args[i + 1] : juce::String(), choice); r.failed())
        {
            std::cout << "error: " << r.getErrorMessage() << std::endl;
            return 1;
        }

        // The slot is taken from the size before push_back: the first effect gets index 0, the
        // second index 1. Swapping these two lines would name each effect's slot one too high in
        // the report.
        names.add(PluginState::getEffectSlotId((int) effects.size()) + " " + args[i + 1]);
        effects.push_back(choice);
    }

    if (auto r = PluginState::writeWithSampleMap(reference, out, true, effects); r.failed())
    {
        std::cout << "error: " << r.getErrorMessage() << std::endl;
        return 1;
    }

    std::cout << "state: " << out.getFullPathName() << " (the sampler plays " << reference
              << (names.isEmpty() ? juce::String(", no effects") : "; " + names.joinIntoString("; ")) << ")" << std::endl;
    return 0;
}

// Four bars and a closing hit at 100 bpm on General MIDI drum notes: eighth-note hats with
// accents, kick and snare with ghost notes in between, a tom fill, an open hat.
int writeGroove(const juce::StringArray& args)
{
    if (args.size() < 2)
        return usage();

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(args[1]);
    // A sixteenth is 480 / 4 = 120 ticks, and a bar of 16 steps is 1920 ticks.
    constexpr int ticksPerQuarter = 480, sixteenth = ticksPerQuarter / 4;
    enum Note { kick = 36, snare = 38, hatClosed = 42, tomLow = 41, tomMid = 43, tomHigh = 45, hatOpen = 46 };

    juce::MidiMessageSequence track;
    // The tempo event holds microseconds per quarter note: 60000000 / 600000 = 100 bpm.
    track.addEvent(juce::MidiMessage::tempoMetaEvent(600000), 0);
    track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4), 0);

    // Places one note on the sixteenth grid, with bars and steps counted from 0. Bar 1, step 4
    // starts at (16 + 4) * 120 = 2400 ticks, which is five quarters or 3.0 s. The note ends 10
    // ticks before the next step, at 2510, so the same drum can be struck again there without the
    // two notes overlapping. Channel 10 is the General MIDI drum channel.
    auto hit = [&](int bar, int step, int note, int velocity) {
        const double t = (bar * 16 + step) * sixteenth;
        track.addEvent(juce::MidiMessage::noteOn(10, note, (juce::uint8) velocity), t);
        track.addEvent(juce::MidiMessage::noteOff(10, note), t + sixteenth - 10);
    };

    for (int bar = 0; bar < 4; ++bar)
    {
        const bool fill = bar == 3;

        // Every second step is an eighth note; those on a quarter (steps 0, 4, 8, 12) get velocity
        // 110, the ones between 72. The hats stop after step 6 in the last bar to leave its second
        // half to the toms. The open hat replaces the closed one on the last eighth of bar 1.
        for (int step = 0; step < (fill ? 8 : 16); step += 2)
            hit(bar, step, step == 14 && bar == 1 ? hatOpen : hatClosed, step % 4 == 0 ? 110 : 72);

        hit(bar, 0, kick, 120);
        hit(bar, 4, snare, 112);
        hit(bar, 8, kick, 100);

        // The first three bars go on with a second kick and snare, and the soft snare falls on
        // step 7 in bars 0 and 2 and on step 15 in bar 1. The last bar has toms from high to low
        // instead.
        if (! fill)
        {
            hit(bar, 10, kick, 85);
            hit(bar, 12, snare, 118);
            hit(bar, bar % 2 == 0 ? 7 : 15, snare, 55); // ghost note
        }
        else
        {
            hit(bar, 8, tomHigh, 105);
            hit(bar, 10, tomHigh, 90);
            hit(bar, 12, tomMid, 110);
            hit(bar, 13, tomMid, 80);
            hit(bar, 14, tomLow, 120);
        }
    }

    // The closing hit starts at 4 * 16 * 120 = 7680 ticks, 9.6 s into the groove. No note starts
    // after it, so a render of this file has its effect tail from there on.
    hit(4, 0, kick, 127);
    hit(4, 0, hatOpen, 120);
    track.updateMatchedPairs();
    track.sort();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(ticksPerQuarter);
    midi.addTrack(track);

    // The file is written under a temporary name and moved over the target only when complete, so
    // a failed write leaves an existing groove as it was. The inner scope closes the stream first,
    // because the move needs the data flushed and the file no longer open.
    juce::TemporaryFile temp(file);
    {
        juce::FileOutputStream out(temp.getFile());

        if (! out.openedOk() || ! midi.writeTo(out))
            return 1;
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return 1;

    std::cout << "groove: " << file.getFullPathName() << std::endl;
    return 0;
}

/** A render read whole; false (and the error said) when it is not a sound file of sane size. */
bool readRender(const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    juce::AudioFormatManager formats;
    mivo::CheckedFlacAudioFormat::registerBasicFormats(formats);
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));

    // The null test has to come first, as the others read through the pointer. The limits apply
    // before the buffer is allocated, since its size comes from the file's own header: at most 64
    // channels and 600 s, which is 28800000 samples at 48 kHz. They also keep the length within
    // what the int casts below can hold at usual sample rates.
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->lengthInSamples > (juce::int64) reader->sampleRate * 600
        || reader->numChannels == 0 || reader->numChannels > 64)
    {
        std::cout << "error: cannot read the render " << file.getFullPathName() << std::endl;
        return false;
    }

    // Reached only by an accepted file, so after a false result the caller's rate and buffer are
    // unchanged.
    sampleRate = reader->sampleRate;
    audio.setSize((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);
    return true;
}

// Compares the render with the MIDI file's note times, prints what it measured, draws the picture
// if asked and only then gives its verdicts. With a dry render, the notes are judged on that one
// and the effects on the difference between the two. Returns 0 when every test holds, 1 for a
// failed test or an unreadable input, and 2 when --wav or --midi is missing.
int check(const juce::StringArray& args)
{
    const auto wavFile = fileOption(args, "--wav");
    const auto dryFile = fileOption(args, "--dry");
    const auto midiFile = fileOption(args, "--midi");
    const auto pngFile = fileOption(args, "--png");
    const auto stateFile = fileOption(args, "--state");
    const auto blockSize = option(args, "--block").isEmpty() ? 512 : option(args, "--block").getIntValue();

    if (wavFile == juce::File() || midiFile == juce::File())
        return usage();

    juce::AudioBuffer<float> audio, dry;
    double sampleRate = 0.0, dryRate = 0.0;

    if (! readRender(wavFile, audio, sampleRate) || (dryFile != juce::File() && ! readRender(dryFile, dry, dryRate)))
        return 1;

    // One sample rate is used for both buffers from here on. A dry render at 44.1 kHz read as 48
    // kHz would show its note at 9.6 s at 9.6 * 44100 / 48000 = 8.82 s and seem to miss it.
    if (dryFile != juce::File() && dryRate != sampleRate)
    {
        std::cout << "error: the dry render's rate " << dryRate << " Hz is not the render's " << sampleRate << " Hz" << std::endl;
        return 1;
    }

    const auto expected = OnsetCheck::readNoteOnTimes(midiFile);

    // Without this test an empty list would reach expected.back() below, which is undefined for an
    // empty vector.
    if (expected.empty())
    {
        std::cout << "error: no notes in " << midiFile.getFullPathName() << std::endl;
        return 1;
    }

    // The notes are checked where nothing but the sampler plays: echoes are onsets too, and a
    // reverb's wash covers soft notes, so in the render with effects they are only counted.
    const bool hasDry = dry.getNumSamples() > 0;
    // This result decides whether the notes pass and supplies the onsets drawn in the picture. A
    // dry file without samples counts as no dry render, so the main render is judged instead.
    auto result = OnsetCheck::compare(hasDry ? dry : audio, sampleRate, expected);

    // The replay runs only when notes are missing, as it serves to explain them. It uses the
    // render's sample rate and the given block size so that it plays the state under the same
    // conditions.
    if (stateFile != juce::File() && ! result.missed.empty())
    {
        std::vector<NoteFate> fates;

        if (auto r = NoteReplay::play(stateFile, midiFile, sampleRate, blockSize, fates); r.failed())
        {
            std::cout << "error: " << r.getErrorMessage() << std::endl;
            return 1;
        }

        // An empty text means there is no reason to give: either no fate was found for that time,
        // or the engine did not drop the note.
        result.explainMissed([&](double t) {
            const auto* fate = NoteReplay::find(fates, t);
            return fate != nullptr && fate->isDropped() ? fate->describe() : juce::String();
        });
    }

    std::cout << (hasDry ? "dry render: " : "render: ") << result.describe() << std::endl;

    // Both stay true without a dry render, so the two effect tests at the end apply only when
    // there is something to compare with.
    bool effectsHeard = true, wetSounds = true;

    if (hasDry)
    {
        // From this comparison only silence can fail the check; the number of notes found is
        // printed for information.
        const auto wet = OnsetCheck::compare(audio, sampleRate, expected);
        wetSounds = ! wet.isSilent();
        std::cout << "render: peak " << juce::String(juce::Decibels::gainToDecibels(wet.peak), 1) << " dBFS, "
                  << wet.numMatched << " of " << (int) expected.size() << " note times found" << std::endl;

        const auto lastNote = expected.back();
        const auto wetTail = TailLevel::measure(audio, sampleRate, lastNote);
        const auto dryTail = TailLevel::measure(dry, sampleRate, lastNote);
        // Both conditions must hold, the louder tail and the longer one. With a dry tail at -60
        // dB, the wet one has to be above -54 dB, and a difference of exactly 6 dB is not enough.
        effectsHeard = wetTail.leveldB > dryTail.leveldB + minTailGaindB && wetTail.decaySeconds > dryTail.decaySeconds;

        std::cout << "tail after the last note (" << juce::String(lastNote, 3) << " s): " << wetTail.describe()
                  << "; dry: " << dryTail.describe() << " (" << (wetTail.leveldB >= dryTail.leveldB ? "+" : "")
                  << juce::String(wetTail.leveldB - dryTail.leveldB, 1) << " dB)" << std::endl;
    }

    // Drawn before the verdicts, so a render that is about to fail can still be looked at. The
    // waveform is the main render's, while the detected onsets are the dry one's when there is
    // one.
    if (pngFile != juce::File())
    {
        if (! RenderPicture::writePng(pngFile, audio, sampleRate, expected, result.detected, hasDry ? &dry : nullptr))
        {
            std::cout << "error: cannot write " << pngFile.getFullPathName() << std::endl;
            return 1;
        }

        std::cout << "picture: " << pngFile.getFullPathName() << std::endl;
    }

    // Silence is tested before the onsets: a silent render would miss its notes as well, and the
    // message should name the cause. The first test that fails decides the message, so later ones
    // are not reported.
    if (result.isSilent())
    {
        std::cout << "error: the render is silent" << std::endl;
        return 1;
    }

    if (! result.passes())
    {
        std::cout << "error: the render's onsets do not match the notes played" << std::endl;
        return 1;
    }

    if (! wetSounds)
    {
        std::cout << "error: the render with effects is silent" << std::endl;
        return 1;
    }

    if (! effectsHeard)
    {
        std::cout << "error: the effects do not ring on after the last note (less than " << minTailGaindB
                  << " dB over the dry tail, or no longer)" << std::endl;
        return 1;
    }

    return 0;
}
} // namespace

// Runs the command named by the first argument and returns its result as the exit code; an unknown
// command gets the help text.
int main(int argc, char* argv[])
{
    // Declared first so that it is destroyed last: JUCE's message manager must exist for as long
    // as the commands use objects that depend on it.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    // Skips the program's own name, so args[0] is the command and its first operand, such as the
    // groove's file, is args[1].
    for (int i = 1; i < argc; ++i)
        args.add(argv[i]);

    if (args.isEmpty())
        return usage();

    if (args[0] == "build-expansion")
        return buildExpansion(args);

    if (args[0] == "write-state")
        return writeState(args);

    if (args[0] == "write-groove")
        return writeGroove(args);

    if (args[0] == "check")
        return check(args);

    return usage();
}
