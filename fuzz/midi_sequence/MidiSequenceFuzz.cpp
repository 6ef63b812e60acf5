// Input: mode byte, then the data. Mode bit 0: 0 a standard MIDI file (read as the MIDI-file
// pool reads it), 1 the "Data" text of a stored "MidiFile" tree. The sequence is then converted
// every way the engine converts it (event lists, note rectangles, a MIDI file, its stored form
// and back). With mode bit 1 it is also played by a MIDI player of the shared controller
// at the highest speed in its shortest loop, which must end every block. With mode bit 2 the
// data is also an existing MIDI file a player saves its sequence into as the second track: a save
// that reports success must leave a file that reads again.

#include "FuzzSupport.h"

#include "controller/MainController.h"
#include "modules/midi/MidiPlayer.h"
#include "toolkit/events/CheckedMidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace mivo;
    using namespace mivo::fuzz;
    initialiseOnce();

    const auto input = splitMode(data, size);
    MivoMidiSequence::Ptr s = new MivoMidiSequence();

    if ((input.mode & 1) == 0)
    {
        juce::MidiFile file;

        if (CheckedMidiFile::read(input.data, input.size, file).failed())
            return 0;

        s->loadFrom(file);
    }
    else
    {
        juce::ValueTree v("MidiFile");
        v.setProperty("Data", toText(input.data, input.size), nullptr);
        s->restoreFromValueTree(v);
    }

    juce::ignoreUnused(s->getEventList(44100.0, 120.0, MivoMidiSequence::Samples));
    juce::ignoreUnused(s->getNoteRectangles({ 0.0f, 0.0f, 300.0f, 128.0f }));

    juce::MemoryOutputStream out;
    s->createMidiFile().writeTo(out, 1);

    MivoMidiSequence::Ptr restored = new MivoMidiSequence();
    restored->restoreFromValueTree(s->exportAsValueTree());

    if ((input.mode & 2) != 0)
    {
        MidiPlayer player(&getSharedController(), "FuzzPlayer");
        player.prepareToPlay(44100.0, 512);
        player.addSequence(s, true);
        player.setAttribute(MidiPlayer::LoopEnd, 0.0f, juce::dontSendNotification);
        player.setAttribute(MidiPlayer::PlaybackSpeed, 16.0f, juce::dontSendNotification);
        player.play(0);

        for (int i = 0; i < 8; ++i)
        {
            MivoEventBuffer events;
            player.preprocessWholeBlock(events, 512);
        }
    }

    if ((input.mode & 4) != 0)
    {
        ScopedRunFolder run;
        const auto target = run.folder.getChildFile("existing.mid");
        writeFile(target, input.data, input.size);

        MidiPlayer player(&getSharedController(), "FuzzSaver");
        player.addSequence(s, true);

        if (player.saveAsMidiFile(target.getFullPathName(), 1))
        {
            juce::FileInputStream in(target);
            juce::MidiFile written;

            if (! in.openedOk() || CheckedMidiFile::read(in, written).failed())
                __builtin_trap();
        }
    }

    dispatchPendingMessages();
    return 0;
}
