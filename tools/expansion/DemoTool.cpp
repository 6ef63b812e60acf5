// The demo's own tool: builds the demo expansion from drum kits, writes the demo groove, and
// checks and draws what the plug-in rendered from it.

#include "HydrogenKit.h"
#include "controller/files/FrontendHandler.h"
#include "pools/expansion/ExpansionHandler.h"
#include "KitExpansion.h"
#include "PluginState.h"
#include "OnsetCheck.h"
#include "RenderPicture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
using namespace mivo::expansion;

int usage()
{
    std::cerr << "usage: mivo_demo build-expansion --kits FOLDER [--expansions FOLDER] [--name NAME] [--kit NAME]...\n"
                 "       mivo_demo write-state --map REFERENCE --out FILE\n"
                 "       mivo_demo write-groove FILE.mid\n"
                 "       mivo_demo check --wav FILE --midi FILE [--png FILE]\n"
                 "  build-expansion  one sample map per Hydrogen kit below --kits (or only the kits named),\n"
                 "                   written as the expansion NAME into the expansions folder (default: the\n"
                 "                   installed plug-in's)\n"
                 "  write-state      the plug-in's state chunk with the sample map REFERENCE selected\n"
                 "                   (\"{EXP::Expansion}Map\"), for a host to restore (fails when the map\n"
                 "                   has no zones)\n"
                 "  write-groove     the demo's drum groove (GM drum notes) as a MIDI file\n"
                 "  check            fails unless the WAV is loud enough and has onsets at the MIDI file's\n"
                 "                   note times; draws waveform and spectrogram into the PNG\n";
    return 2;
}

juce::String option(const juce::StringArray& args, const juce::String& name)
{
    const auto i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
}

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

    if (link.existsAsFile())
        if (auto target = mivo::FileHandlerBase::getExistingFolderFromLinkText(link.loadFileAsString().trim());
            target != juce::File())
            return target;

    return folder;
}

int buildExpansion(const juce::StringArray& args)
{
    const auto kits = fileOption(args, "--kits");
    auto expansions = fileOption(args, "--expansions");

    if (expansions == juce::File())
        expansions = getProductExpansionFolder();
    auto name = option(args, "--name");

    if (name.isEmpty())
        name = "Hydrogen Drums";

    if (! kits.isDirectory())
        return usage();

    auto folders = KitExpansion::findKits(kits);

    juce::StringArray only;
    for (int i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--kit")
            only.add(args[i + 1]);

    if (! only.isEmpty())
        folders.removeIf([&](const juce::File& f) { return ! only.contains(f.getFileName()); });

    const auto root = expansions.getChildFile(name);
    std::cout << "building the expansion \"" << name << "\" from " << folders.size() << " kits in "
              << kits.getFullPathName() << std::endl;

    KitExpansion::Report report;
    const auto result = KitExpansion::build(folders, root, name, report,
                                            [](const juce::String& line) { std::cout << line << std::endl; });

    if (result.failed())
    {
        std::cout << "error: " << result.getErrorMessage() << std::endl;
        return 1;
    }

    std::cout << "expansion: " << root.getFullPathName() << " (" << report.mapNames.size() << " sample maps, "
              << report.numZones << " zones, " << juce::File::descriptionOfSizeInBytes(report.numBytes) << ")"
              << std::endl;
    return 0;
}

int writeState(const juce::StringArray& args)
{
    const auto reference = option(args, "--map");
    const auto out = fileOption(args, "--out");

    if (reference.isEmpty() || out == juce::File())
        return usage();

    if (auto r = PluginState::writeWithSampleMap(reference, out); r.failed())
    {
        std::cout << "error: " << r.getErrorMessage() << std::endl;
        return 1;
    }

    std::cout << "state: " << out.getFullPathName() << " (the sampler plays " << reference << ")" << std::endl;
    return 0;
}

// Four bars and a closing hit at 100 bpm on General MIDI drum notes: eighth-note hats with
// accents, kick and snare with ghost notes in between, a tom fill, an open hat.
int writeGroove(const juce::StringArray& args)
{
    if (args.size() < 2)
        return usage();

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(args[1]);
    constexpr int ticksPerQuarter = 480, sixteenth = ticksPerQuarter / 4;
    enum Note { kick = 36, snare = 38, hatClosed = 42, tomLow = 41, tomMid = 43, tomHigh = 45, hatOpen = 46 };

    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(600000), 0);
    track.addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4), 0);

    auto hit = [&](int bar, int step, int note, int velocity) {
        const double t = (bar * 16 + step) * sixteenth;
        track.addEvent(juce::MidiMessage::noteOn(10, note, (juce::uint8) velocity), t);
        track.addEvent(juce::MidiMessage::noteOff(10, note), t + sixteenth - 10);
    };

    for (int bar = 0; bar < 4; ++bar)
    {
        const bool fill = bar == 3;

        for (int step = 0; step < (fill ? 8 : 16); step += 2)
            hit(bar, step, step == 14 && bar == 1 ? hatOpen : hatClosed, step % 4 == 0 ? 110 : 72);

        hit(bar, 0, kick, 120);
        hit(bar, 4, snare, 112);
        hit(bar, 8, kick, 100);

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

    hit(4, 0, kick, 127);
    hit(4, 0, hatOpen, 120);
    track.updateMatchedPairs();
    track.sort();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(ticksPerQuarter);
    midi.addTrack(track);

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

int check(const juce::StringArray& args)
{
    const auto wavFile = fileOption(args, "--wav");
    const auto midiFile = fileOption(args, "--midi");
    const auto pngFile = fileOption(args, "--png");

    if (wavFile == juce::File() || midiFile == juce::File())
        return usage();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(wavFile));

    if (reader == nullptr || reader->lengthInSamples > (juce::int64) reader->sampleRate * 600
        || reader->numChannels == 0 || reader->numChannels > 64)
    {
        std::cout << "error: cannot read the render " << wavFile.getFullPathName() << std::endl;
        return 1;
    }

    juce::AudioBuffer<float> audio((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read(&audio, 0, audio.getNumSamples(), 0, true, true);

    const auto expected = OnsetCheck::readNoteOnTimes(midiFile);

    if (expected.empty())
    {
        std::cout << "error: no notes in " << midiFile.getFullPathName() << std::endl;
        return 1;
    }

    const auto result = OnsetCheck::compare(audio, reader->sampleRate, expected);
    std::cout << "render: " << result.describe() << std::endl;

    if (pngFile != juce::File())
    {
        if (! RenderPicture::writePng(pngFile, audio, reader->sampleRate, expected, result.detected))
        {
            std::cout << "error: cannot write " << pngFile.getFullPathName() << std::endl;
            return 1;
        }

        std::cout << "picture: " << pngFile.getFullPathName() << std::endl;
    }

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

    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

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
