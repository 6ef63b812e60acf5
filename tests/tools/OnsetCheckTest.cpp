/*
 * Builds short synthetic recordings in memory and checks what the onset, tail, effect-text and
 * picture tools make of them. Most of the onset tests draw on one seeded groove whose note times
 * are known, so a detected onset can be held against the time it was written for. Detection is
 * tested by itself first, then as the base of the comparison, which matches onsets to expected
 * times, measures a common delay and lists what is missed. The remaining tests feed hand-made
 * buffers, a MIDI file or text strings, because there the edge cases matter more than a musical
 * pattern.
 */
#include "common/TestHelpers.h"

#include "tools/expansion/OnsetCheck.h"
#include "tools/expansion/PluginState.h"
#include "tools/expansion/RenderPicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{
using namespace mivo::expansion;

// Times in seconds become sample positions by this factor, so a tolerance of 0.004 s below is 192
// samples.
constexpr double rate = 48000.0;

/** Drum-like hits: a kick (a falling low sine) or a hat (noise), with an exponential decay. */
void addHit(juce::AudioBuffer<float>& b, double time, bool kick, float level, juce::Random& r)
{
    // Rounded, because a product that lands a hair under a whole number would otherwise start one
    // sample early.
    const int start = (int) std::lround(time * rate);
    double phase = 0.0;

    // A hit lasts 0.4 s at most and is cut at the buffer's end. The cut is needed: with a delay of
    // 0.2 s the last hit starts at 2.675 s and would run to 3.075 s in a buffer of 3 s.
    for (int i = 0; start + i < b.getNumSamples() && i < (int) (0.4 * rate); ++i)
    {
        const double t = i / rate;
        float v;

        if (kick)
        {
            // The pitch falls from 150 Hz towards 50 Hz, so the phase is summed sample by sample.
            // Computing sin(2 pi f t) with a changing f would give a different sweep.
            phase += juce::MathConstants<double>::twoPi * (50.0 + 100.0 * std::exp(-t / 0.03)) / rate;
            v = (float) (std::sin(phase) * std::exp(-t / 0.12));
        }
        else
        {
            // The hat fades with 20 ms against the kick's 120 ms, so it is gone before the next
            // sixteenth while a kick still rings.
            v = (r.nextFloat() * 2.0f - 1.0f) * (float) std::exp(-t / 0.02);
        }

        // One value goes to each channel, so the phase and the random sequence advance once per
        // sample, whatever the number of channels.
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.addSample(c, start + i, level * v);
    }
}

// Pairs the audio with the times its notes were meant for. A delay shifts the audio alone and
// leaves the times as they were, which is how a late render is imitated.
struct Groove
{
    std::vector<double> times;
    juce::AudioBuffer<float> audio { 2, (int) (3.0 * rate) };

    /** Sixteenth notes at 120 bpm: kicks on the beats, quieter hats between, some left out. */
    explicit Groove(double delay = 0.0, float hatLevel = 0.15f)
    {
        // A new AudioBuffer holds undefined samples and addHit adds to what is there, so it must
        // be cleared first.
        audio.clear();
        // The fixed seed gives the same noise on each run, so the tolerances below meet the same
        // material.
        juce::Random r(7);

        for (int step = 0; step < 20; ++step)
        {
            // Leaves out steps 6 and 14, so 18 of the 20 steps play and the spacing is not
            // uniform.
            if (step % 8 == 6)
                continue;

            // At 120 bpm a sixteenth is 0.125 s. The first note is at 0.1 s and the last, step 19,
            // at 2.475 s.
            const double t = 0.1 + step * 0.125;
            times.push_back(t);
            // A kick of 0.8 has decayed to about 0.8 * exp(-0.125 / 0.12) = 0.28 when the next hat
            // enters at 0.15, so that hat starts below the sound already there.
            addHit(audio, t + delay, step % 4 == 0, step % 4 == 0 ? 0.8f : hatLevel, r);
        }
    }
};
} // namespace

TEST(OnsetCheckTest, HitsAreFoundWithinAFewMillisecondsEvenUnderADecayingKick)
{
    Groove g;
    const auto onsets = OnsetCheck::detect(g.audio, rate);
    // The counts must agree before the loop pairs onsets and times by index; one extra or lost
    // onset would shift the pairs after it.
    ASSERT_EQ(onsets.size(), g.times.size());

    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i], g.times[i], 0.004) << "hit " << i;

    const auto result = OnsetCheck::compare(g.audio, rate, g.times);
    EXPECT_TRUE(result.passes()) << result.describe();
    EXPECT_EQ(result.numMatched, (int) g.times.size());
    EXPECT_EQ(result.numUnexpected, 0);
}

// Runs the comparison on the same groove with the audio shifted or the list of expected times
// altered, and checks the verdict for each case.
TEST(OnsetCheckTest, ACommonDelayIsMeasuredAndForgivenButMissingOrExtraNotesFail)
{
    struct Case
    {
        const char* name;
        double delay;
        int dropExpected;   // expected times removed from the list (onsets then look unexpected)
        int extraExpected;  // times added where nothing plays
        bool passes;
    };

    // The groove has 18 notes. Removing 4 expected times leaves 4 onsets nobody asked for; adding
    // 4 leaves 4 of 22 times without a sound. A shift of 0.2 s lands at least 50 ms from the
    // neighbouring steps of the 0.125 s grid, so late hits cannot pass as other notes.
    const Case cases[] = {
        { "on time", 0.0, 0, 0, true },
        { "20 ms late", 0.02, 0, 0, true },
        { "a quarter of the notes never sent", 0.0, 4, 0, false },
        { "a quarter of the notes not played", 0.0, 0, 4, false },
        { "later than any latency", 0.2, 0, 0, false },
    };

    for (const auto& c : cases)
    {
        Groove g(c.delay);
        auto expected = g.times;

        // Each erase moves the rest down by one, so a stride of 3 removes every fourth original
        // entry: 1, 5, 9 and 13.
        for (int i = 0; i < c.dropExpected; ++i)
            expected.erase(expected.begin() + 1 + i * 3);

        // These times, 2.75 to 2.90 s, follow the last hit at 2.475 s and still lie inside the 3 s
        // of audio. Appending them keeps the list ascending.
        for (int i = 0; i < c.extraExpected; ++i)
            expected.push_back(2.75 + 0.05 * i);

        const auto result = OnsetCheck::compare(g.audio, rate, expected);
        EXPECT_EQ(result.passes(), c.passes) << c.name << ": " << result.describe();

        // The latency is held to the delay only where the case passes; for a failing case no value
        // is promised here.
        if (c.passes)
            EXPECT_NEAR(result.latency, c.delay, 0.003) << c.name;
    }
}

// A soft low hit under a loud open hat hardly raises the detector's weighted level, but it steps up
// in its own band; a note time under the hat where nothing new plays is still missed.
TEST(OnsetCheckTest, SoftNotesUnderALouderSoundAreFoundInTheirOwnBand)
{
    juce::AudioBuffer<float> audio(2, (int) (2.0 * rate));
    audio.clear();
    juce::Random r(11);

    // The sample function is called once per channel, so the noise of the hat differs between left
    // and right while the toms, which depend on time alone, are equal in both.
    auto add = [&](double time, double seconds, auto&& sample) {
        const int start = (int) std::lround(time * rate);

        for (int i = 0; i < (int) (seconds * rate) && start + i < audio.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                audio.addSample(c, start + i, sample(i / rate));
    };

    // The hat is still at about 0.39 when the first tom enters and 0.30 at the second, against a
    // tom level of 0.12.
    add(0.5, 1.2, [&](double t) { return 0.5f * (r.nextFloat() * 2.0f - 1.0f) * (float) std::exp(-t / 0.6); });

    // Two toms of a fill, the second under the first's decay.
    for (auto [tom, hz] : { std::pair { 0.65, 150.0 }, std::pair { 0.8, 100.0 } })
        add(tom, 0.3, [hz = hz](double t) {
            return 0.12f * (float) (std::sin(juce::MathConstants<double>::twoPi * hz * t) * std::exp(-t / 0.15));
        });

    const std::vector<double> played { 0.5, 0.65, 0.8 };
    const auto detected = OnsetCheck::detect(audio, rate);
    // Guards the material itself: if plain detection found all three hits, the comparison below
    // would prove nothing about the search in a note's own band.
    EXPECT_LT(detected.size(), played.size()) << "the weighted band alone should hide a tom here";

    auto result = OnsetCheck::compare(audio, rate, played);
    EXPECT_EQ(result.numMatched, 3) << result.describe();
    EXPECT_EQ(result.numUnexpected, 0) << result.describe();
    EXPECT_TRUE(result.passes(1.0, 1.0)) << result.describe();

    // At 1.1 s the hat still sounds at about 0.18, but nothing starts there. Sound at the expected
    // time must not be enough for a match.
    result = OnsetCheck::compare(audio, rate, { 0.5, 0.65, 0.8, 1.1 });
    ASSERT_EQ(result.missed.size(), 1u) << result.describe();
    EXPECT_DOUBLE_EQ(result.missed[0], 1.1);
}

// Notes sent that never sounded are listed with their times.
TEST(OnsetCheckTest, NotesWithoutAnOnsetAreListedWithTheirTimes)
{
    Groove g;
    auto expected = g.times;
    // Both times lie after the last hit at 2.475 s, in audio where no new note begins.
    expected.push_back(2.6);
    expected.push_back(2.85);

    const auto result = OnsetCheck::compare(g.audio, rate, expected);
    EXPECT_EQ(result.numMatched, (int) g.times.size()) << result.describe();
    ASSERT_EQ(result.missed.size(), 2u) << result.describe();
    EXPECT_TRUE(result.describe().contains("missed at 2.600 s, 2.850 s")) << result.describe();
    // 18 of 20 expected times are matched, a share of 0.9, which is short of the 1.0 asked for.
    EXPECT_FALSE(result.passes(1.0, 1.0));
}

TEST(OnsetCheckTest, TheTailAfterTheLastNoteIsMeasuredAgainstTheFloor)
{
    juce::AudioBuffer<float> dry(2, (int) (4.0 * rate)), wet(2, (int) (4.0 * rate));
    dry.clear();
    wet.clear();
    juce::Random r(5);

    // The same hit; the wet one rings on for seconds as a reverb does.
    for (int i = 0; i < (int) (3.0 * rate); ++i)
    {
        // Both buffers and both channels share this noise value, so dry and wet differ in their
        // decay alone.
        const float noise = r.nextFloat() * 2.0f - 1.0f;
        const auto t = i / rate;

        for (int c = 0; c < 2; ++c)
        {
            // The dry hit stops dead at 0.3 s, ten time constants in, and leaves exact zeros after
            // it. The wet one runs the full 3 s, up to 3.5 s of the 4 s buffer.
            if (t < 0.3)
                dry.setSample(c, (int) (0.5 * rate) + i, 0.5f * noise * (float) std::exp(-t / 0.03));

            wet.setSample(c, (int) (0.5 * rate) + i, 0.5f * noise * (float) (std::exp(-t / 0.03) + 0.2 * std::exp(-t / 0.5)));
        }
    }

    const auto d = TailLevel::measure(dry, rate, 0.5);
    const auto w = TailLevel::measure(wet, rate, 0.5);

    // The dry hit falls below -60 dBFS after 6.9 time constants of 30 ms (from -6 dBFS: about 0.19 s).
    EXPECT_NEAR(d.decaySeconds, 0.19, 0.02);
    EXPECT_LT(d.leveldB, -95.0f) << "nothing rings half a second after the dry hit";
    // The slow part starts at 0.5 * 0.2 = 0.1 and needs 4.6 time constants of 0.5 s, about 2.3 s,
    // to fall to 0.001 (-60 dBFS).
    EXPECT_GT(w.decaySeconds, 2.0);
    EXPECT_GT(w.leveldB, d.leveldB + 40.0f);

    // 100 samples end after about 2 ms, long before the note time of 0.5 s, so there is no tail to
    // measure: the decay is 0 and the level rests at the floor of -100 dB.
    const auto silent = TailLevel::measure(juce::AudioBuffer<float>(2, 100), rate, 0.5);
    EXPECT_EQ(silent.decaySeconds, 0.0);
    EXPECT_EQ(silent.leveldB, -100.0f);
}

// Checks the text form of an effect: a name, then optionally a colon and Name=value pairs
// separated by commas.
TEST(EffectChoiceTest, ParsesTheEffectAndItsParameterValues)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* network;
        std::vector<std::pair<juce::String, double>> parameters;
    };

    // Blanks around names and values and a trailing comma are accepted. An effect or parameter
    // without a name, a missing sign or value, and text that is no number are refused, as is
    // 1e999, which is beyond the range of a double.
    const Case cases[] = {
        { "Reverb", true, "Reverb", {} },
        { "Delay:Time=8,Mix=0.25, Feedback = 0.45", true, "Delay", { { "Time", 8.0 }, { "Mix", 0.25 }, { "Feedback", 0.45 } } },
        { "Delay:Mix=-1e-2,", true, "Delay", { { "Mix", -0.01 } } },
        { "", false, "", {} },
        { ":Mix=1", false, "", {} },
        { "Delay:Mix", false, "", {} },
        { "Delay:Mix=", false, "", {} },
        { "Delay:=0.5", false, "", {} },
        { "Delay:Mix=loud", false, "", {} },
        { "Delay:Mix=1e999", false, "", {} },
    };

    for (const auto& c : cases)
    {
        EffectChoice choice;
        const auto r = EffectChoice::parse(c.text, choice);
        EXPECT_EQ(r.wasOk(), c.ok) << c.text << ": " << r.getErrorMessage();

        // A refusal must give a reason. What the choice holds after one is left open here, so
        // callers should not read it.
        if (! c.ok)
        {
            EXPECT_TRUE(r.getErrorMessage().isNotEmpty()) << c.text;
            continue;
        }

        EXPECT_EQ(choice.network, c.network) << c.text;
        ASSERT_EQ(choice.parameters.size(), c.parameters.size()) << c.text;

        for (size_t i = 0; i < c.parameters.size(); ++i)
        {
            EXPECT_EQ(choice.parameters[i].first, c.parameters[i].first) << c.text;
            EXPECT_DOUBLE_EQ(choice.parameters[i].second, c.parameters[i].second) << c.text;
        }
    }
}

TEST(OnsetCheckTest, ASilentOrNearlySilentRenderFails)
{
    // One second of audio, with both expected times inside it.
    juce::AudioBuffer<float> silent(2, (int) rate);
    silent.clear();
    auto result = OnsetCheck::compare(silent, rate, { 0.1, 0.5 });
    EXPECT_TRUE(result.isSilent());
    EXPECT_FALSE(result.passes());
    EXPECT_TRUE(result.detected.empty());

    // Dither-level noise is no note.
    juce::Random r(3);
    // Peaks reach 0.000005, about -106 dBFS, and in the left channel only. The samples are no
    // longer zero, so this covers more than the exact silence above.
    for (int i = 0; i < silent.getNumSamples(); ++i)
        silent.setSample(0, i, (r.nextFloat() - 0.5f) * 1.0e-5f);

    result = OnsetCheck::compare(silent, rate, { 0.1, 0.5 });
    EXPECT_FALSE(result.passes());
    EXPECT_TRUE(result.detected.empty());
}

// Writes four note-on messages that must yield two times: the two notes of the chord at tick 0
// share one, and the message with velocity 0 gives none.
TEST(OnsetCheckTest, NoteTimesComeFromTheMidiFileWithChordsCountedOnce)
{
    mivo::test::ScopedTempFolder temp;
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0); // 120 bpm: 960 ticks = 0.5 s

    for (int note : { 36, 42 })
        track.addEvent(juce::MidiMessage::noteOn(10, note, (juce::uint8) 100), 0);

    track.addEvent(juce::MidiMessage::noteOn(10, 38, (juce::uint8) 100), 960);
    track.addEvent(juce::MidiMessage::noteOff(10, 38), 1000);
    track.addEvent(juce::MidiMessage::noteOn(10, 38, (juce::uint8) 0), 1200); // a note-off by velocity 0
    juce::MidiFile midi;
    // Must agree with the ticks used above: at 960 per quarter and 500000 microseconds per
    // quarter, tick 960 is at 0.5 s.
    midi.setTicksPerQuarterNote(960);
    midi.addTrack(track);
    const auto file = temp.folder.getChildFile("g.mid");
    {
        // The inner scope closes the stream, which flushes it, before the file is read back.
        juce::FileOutputStream out(file);
        ASSERT_TRUE(midi.writeTo(out));
    }

    const auto times = OnsetCheck::readNoteOnTimes(file);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0], 0.0, 1.0e-9);
    EXPECT_NEAR(times[1], 0.5, 1.0e-9);

    // An unreadable file gives an empty list, so a caller cannot tell it from a file without notes
    // by the result alone.
    file.replaceWithText("not midi");
    EXPECT_TRUE(OnsetCheck::readNoteOnTimes(file).empty());
}

TEST(RenderPictureTest, ThePictureShowsTheWaveformWhereItPlaysAndASpectrogramBelow)
{
    Groove g;
    // Nothing plays in the last second.
    g.audio.clear((int) (2.0 * rate), g.audio.getNumSamples() - (int) (2.0 * rate));

    const auto image = RenderPicture::draw(g.audio, rate, g.times, OnsetCheck::detect(g.audio, rate));
    ASSERT_EQ(image.getWidth(), RenderPicture::width);
    ASSERT_EQ(image.getHeight(), RenderPicture::waveformHeight + RenderPicture::spectrogramHeight);

    // Averages the brightness down one pixel column. The checks compare two columns of the same
    // image, so they do not depend on exact colours.
    auto columnBrightness = [&](int x, int y0, int y1) {
        float sum = 0.0f;
        for (int y = y0; y < y1; ++y)
            sum += image.getPixelAt(x, y).getBrightness();
        return sum / (float) (y1 - y0);
    };

    const int loud = (int) (0.1 / 3.0 * RenderPicture::width) + 2; // just after the first kick
    // 2.5 s lies in the second that was cleared above; the picture spans the 3 s of the buffer.
    const int quiet = (int) (2.5 / 3.0 * RenderPicture::width);
    const int wave0 = 10, wave1 = RenderPicture::waveformHeight - 20;
    const int spec0 = RenderPicture::waveformHeight + 2, spec1 = image.getHeight();

    EXPECT_GT(columnBrightness(loud, wave0, wave1), 2.0f * columnBrightness(quiet, wave0, wave1));
    EXPECT_GT(columnBrightness(loud, spec0, spec1), 1.5f * columnBrightness(quiet, spec0, spec1));

    mivo::test::ScopedTempFolder temp;
    const auto png = temp.folder.getChildFile("render.png");
    // An empty list of detected onsets is valid input for the picture.
    ASSERT_TRUE(RenderPicture::writePng(png, g.audio, rate, g.times, {}));
    const auto loaded = juce::ImageFileFormat::loadFrom(png);
    EXPECT_EQ(loaded.getWidth(), RenderPicture::width);
    // The picture must be the only file in its folder, so writing it may leave no temporary file
    // behind.
    EXPECT_EQ(png.getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1);
}
