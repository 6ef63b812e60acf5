#pragma once

// A tiny drum kit installed as an expansion where the plug-in looks, and MIDI files of hits on
// it, for the tests that play the product's main job on small material.

#include "controller/files/FrontendHandler.h"
#include "pools/expansion/ExpansionHandler.h"
#include "tools/expansion/KitExpansion.h"
#include "tools/expansion/SyntheticKit.h"

#include <gtest/gtest.h>

#include <vector>

namespace mivo::test
{
struct Hit
{
    double time;
    int note, velocity;
};

/** Note-ons (channel 10) with short note-offs at 120 bpm. */
inline void writeHitsMidi(const juce::File& file, const std::vector<Hit>& hits)
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0); // 120 bpm: 960 ticks a second

    for (const auto& h : hits)
    {
        const double tick = h.time * 960.0;
        track.addEvent(juce::MidiMessage::noteOn(10, h.note, (juce::uint8) h.velocity), tick);
        track.addEvent(juce::MidiMessage::noteOff(10, h.note), tick + 60.0);
    }

    track.updateMatchedPairs();
    track.sort();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(480);
    midi.addTrack(track);
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk() && midi.writeTo(out));
}

/** The expansions folder of the plug-in: the test's HOME is a child host's too. */
inline juce::File pluginExpansionsFolder()
{
    return FrontendHandler::getAppDataDirectory().getChildFile(ExpansionHandler::expansionsFolderName);
}

/** Installs the synthetic kit as the expansion "Tiny Drums" with the map "{EXP::Tiny Drums}Tiny Kit"
    (kit sources below the folder given); removes it again on destruction. */
struct InstalledTinyKit
{
    static constexpr const char* reference = "{EXP::Tiny Drums}Tiny Kit";

    void install(const juce::File& scratch)
    {
        ASSERT_TRUE(expansion::SyntheticKit::write(scratch.getChildFile("kits/Synth"), "Tiny Kit"));
        expansion::KitExpansion::Report report;
        const auto r = expansion::KitExpansion::build({ scratch.getChildFile("kits/Synth") }, root(), "Tiny Drums", report);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
        ASSERT_EQ(report.references, juce::StringArray({ reference }));
    }

    ~InstalledTinyKit() { root().deleteRecursively(); }

    static juce::File root() { return pluginExpansionsFolder().getChildFile("Tiny"); }
};
} // namespace mivo::test
