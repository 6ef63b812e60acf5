// A render check names the notes the engine did not let sound, replayed through the plug-in
// with the state the render played, instead of counting them as notes the check failed to find.

#include "tools/TinyKit.h"
#include "tools/expansion/NoteReplay.h"
#include "tools/expansion/OnsetCheck.h"
#include "tools/expansion/PluginState.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using namespace mivo;
using namespace mivo::expansion;

using test::Hit;

struct NoteReplayTest : public ::testing::Test
{
    void SetUp() override
    {
        kit.install(temp.folder);
        const auto w = PluginState::writeWithSampleMap(test::InstalledTinyKit::reference, state());
        ASSERT_TRUE(w.wasOk()) << w.getErrorMessage();
    }

    juce::File state() const { return temp.folder.getChildFile("state.bin"); }
    juce::File midi() const { return temp.folder.getChildFile("notes.mid"); }

    test::ScopedTempFolder temp;
    test::InstalledTinyKit kit;
};
} // namespace

TEST_F(NoteReplayTest, EachNoteOnGetsWhatTheSamplerMadeOfIt)
{
    // 36 is the kit's kick; no zone lies on key 100; a key keeps two voices, so the third 38,
    // 20 ms after the first, ends the first (a retriggered key) before it could be heard.
    test::writeHitsMidi(midi(), { { 0.25, 36, 100 }, { 0.5, 100, 100 }, { 0.75, 38, 100 }, { 0.76, 38, 100 }, { 0.77, 38, 100 } });

    std::vector<NoteFate> fates;
    const auto r = NoteReplay::play(state(), midi(), 48000.0, 512, fates);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    ASSERT_EQ(fates.size(), 5u);

    EXPECT_EQ(fates[0].kind, NoteFate::Kind::sounded) << fates[0].describe();
    EXPECT_EQ(fates[1].kind, NoteFate::Kind::noZone) << fates[1].describe();
    EXPECT_EQ(fates[2].kind, NoteFate::Kind::cut) << fates[2].describe();
    EXPECT_EQ(fates[3].kind, NoteFate::Kind::sounded) << fates[3].describe();
    EXPECT_EQ(fates[4].kind, NoteFate::Kind::sounded) << fates[4].describe();

    EXPECT_EQ(fates[1].describe(), "dropped at 0.500 s (key 100, velocity 100): no zone fits its key, velocity and round-robin group");
    EXPECT_TRUE(fates[2].describe().startsWith("dropped at 0.750 s (key 38, velocity 100): ended by a retrigger of its key after "))
        << fates[2].describe();
    EXPECT_NEAR(fates[2].cutAfterSeconds, 0.02, 512.0 / 48000.0);

    EXPECT_EQ(NoteReplay::find(fates, 0.5005), &fates[1]);
    EXPECT_EQ(NoteReplay::find(fates, 0.6), nullptr);
}

TEST_F(NoteReplayTest, ADroppedNoteIsNamedAndNoLongerCountsAsMissed)
{
    test::writeHitsMidi(midi(), { { 0.25, 36, 100 }, { 0.5, 100, 100 } });
    std::vector<NoteFate> fates;
    ASSERT_TRUE(NoteReplay::play(state(), midi(), 48000.0, 512, fates).wasOk());

    OnsetResult result;
    result.expected = { 0.25, 0.5, 0.75 };
    result.numMatched = 1;
    result.missed = { 0.5, 0.75 }; // 0.75: a time where the replay knows no note stays missed
    result.explainMissed([&](double t) {
        const auto* f = NoteReplay::find(fates, t);
        return f != nullptr && f->isDropped() ? f->describe() : juce::String();
    });

    EXPECT_EQ(result.missed, std::vector<double>({ 0.75 }));
    ASSERT_EQ(result.dropped.size(), 1u);
    EXPECT_TRUE(result.dropped[0].startsWith("dropped at 0.500 s (key 100")) << result.dropped[0];
    EXPECT_DOUBLE_EQ(result.getRecall(), 0.5); // one of the two notes that sounded
    EXPECT_TRUE(result.describe().contains("; dropped at 0.500 s")) << result.describe();
}

TEST_F(NoteReplayTest, BadInputFailsWithItsReason)
{
    test::writeHitsMidi(midi(), { { 0.25, 36, 100 } });
    std::vector<NoteFate> fates;

    EXPECT_TRUE(NoteReplay::play(temp.folder.getChildFile("none.bin"), midi(), 48000.0, 512, fates)
                    .getErrorMessage().startsWith("cannot read the state"));
    EXPECT_TRUE(NoteReplay::play(state(), temp.folder.getChildFile("none.mid"), 48000.0, 512, fates)
                    .getErrorMessage().startsWith("cannot read the MIDI file"));
    EXPECT_EQ(NoteReplay::play(state(), midi(), 48000.0, 0, fates).getErrorMessage(), "no sane rate and block size");
}
