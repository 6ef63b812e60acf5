/*
 * Plays script buffers through the controller's preview and checks the audio, the progress calls
 * to the script function and what happens when one preview follows another. No audio device or
 * scripting thread drives the tests: block() renders the audio, pumping messages lets the timer
 * report, and running the owner's jobs carries the reports into the script. All three are needed
 * before a call shows up in the script arrays "a" and "b".
 */
#include "scripting/api/ScriptPreviewHandler.h"
#include "scripting/api/ScriptCallbackRig.h"

#include "scripting/dsp/DspModuleRig.h"
#include "controller/services/BufferPreview.h"
#include "modules/ModuleTestHelpers.h"
#include "toolkit/buffers/VariantBuffer.h"

using namespace mivo;
using namespace mivo::test;

namespace
{
constexpr int previewBlock = 512;

struct PreviewRig
{
    PreviewRig() = default;

    /** A buffer of n samples: start + i * step. */
    static juce::var ramp(int n, float start, float step)
    {
        auto* b = new juce::VariantBuffer(n);

        for (int i = 0; i < n; ++i)
            b->setSampleChecked(i, start + step * (float) i);

        return juce::var(b);
    }

    // The final 0.0 gives no sample rate, so the buffer plays at the engine's own rate.
    void play(const juce::var& data, const juce::String& function) { handler.playBuffer(data, owner.function(function), 0.0); }

    BufferPreviewHandler& preview() { return mc.getBufferPreviewHandler(); }

    /** One block of the controller's audio path, in the real-time guard. */
    juce::AudioBuffer<float> block()
    {
        juce::AudioBuffer<float> out(2, previewBlock);
        out.clear();
        expectRealtimeSafe([&] { preview().processPreview(out, 0, previewBlock); });
        return out;
    }

    /** Plays the preview to its end, a timer tick after every block; the calls of the function. */
    juce::Array<juce::var> playToEnd(const juce::String& calls)
    {
        // The limit of 100 blocks keeps a preview that never ends from hanging the test.
        for (int i = 0; i < 100 && preview().isPreviewRunning(); ++i)
        {
            block();
            pumpMessages(40);
            owner.runJobs();
        }

        // The last report may arrive after the audio has ended, so this waits up to two seconds
        // for a call whose "playing" is false.
        owner.runUntil([&] {
            auto list = get(calls);
            return ! list.isEmpty() && ! (bool) list.getLast()[0];
        }, 2000);

        return get(calls);
    }

    juce::Array<juce::var> get(const juce::String& calls) const
    {
        auto* a = owner.get(calls).getArray();
        return a != nullptr ? *a : juce::Array<juce::var>();
    }

    // The order of these members matters: the handler receives pointers to the owner and the
    // controller, so it is built after them and destroyed before them.
    ModuleTestController mc;
    QueuedScriptOwner owner { "var a = []; var b = [];\n"
                              "function onA(playing, position) { a.push([playing, position]); }\n"
                              "function onB(playing, position) { b.push([playing, position]); }\n" };
    ScriptPreviewHandler handler { &owner, &mc };
};

int numStops(const juce::Array<juce::var>& calls)
{
    int n = 0;

    for (const auto& c : calls)
        n += (bool) c[0] ? 0 : 1;

    return n;
}
} // namespace

TEST(ScriptPreviewHandler, AMonoBufferPlaysOnBothChannelsAndReportsFromZeroToTheEnd)
{
    PreviewRig rig;
    rig.play(PreviewRig::ramp(8 * previewBlock, 0.0f, 1.0e-4f), "onA");
    ASSERT_TRUE(rig.preview().isPreviewRunning());
    EXPECT_EQ(rig.preview().getPreviewSpeed(), 1.0) << "no rate given: the engine's own";

    const auto first = rig.block();
    EXPECT_FLOAT_EQ(first.getSample(0, 100), 0.01f);
    EXPECT_FLOAT_EQ(first.getSample(1, 100), 0.01f) << "the mono buffer plays on the right too";
    rig.block();
    // This is the third block, so its first sample is number 1024 of the ramp: 1024 * 0.0001 =
    // 0.1024.
    EXPECT_FLOAT_EQ(rig.block().getSample(1, 0), 0.1024f);

    const auto calls = rig.playToEnd("a");
    ASSERT_GE(calls.size(), 3);

    // Leaves out the last call, which is the stop report. The positions before it stay below 1 and
    // never go backwards.
    for (int i = 0; i < calls.size() - 1; ++i)
    {
        EXPECT_TRUE((bool) calls[i][0]) << i;
        const double p = calls[i][1];
        EXPECT_GE(p, 0.0);
        EXPECT_LT(p, 1.0);

        if (i > 0)
            EXPECT_GE(p, (double) calls[i - 1][1]);
    }

    EXPECT_FALSE((bool) calls.getLast()[0]);
    EXPECT_EQ((double) calls.getLast()[1], 1.0);
    EXPECT_EQ(numStops(calls), 1);

    pumpMessages(80);
    rig.owner.runJobs();
    EXPECT_EQ(rig.get("a").size(), calls.size()) << "the stopped job's timer reports no more";
}

TEST(ScriptPreviewHandler, TwoBuffersPlayLeftAndRightAsLongAsTheShorter)
{
    PreviewRig rig;
    rig.play(juce::Array<juce::var>({ PreviewRig::ramp(4 * previewBlock, 1.0f, 0.0f), PreviewRig::ramp(2 * previewBlock, 2.0f, 0.0f) }),
             "onA");

    const auto out = rig.block();
    EXPECT_EQ(out.getSample(0, 7), 1.0f);
    EXPECT_EQ(out.getSample(1, 7), 2.0f);

    // The shorter buffer has 1024 samples, exactly two blocks, so the preview must be over after
    // this one.
    const auto last = rig.block();
    EXPECT_EQ(last.getSample(1, previewBlock - 2), 2.0f);
    EXPECT_FALSE(rig.preview().isPreviewRunning()) << "never read past the shorter buffer";

    const auto calls = rig.playToEnd("a");
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ((double) calls.getLast()[1], 1.0);
}

TEST(ScriptPreviewHandler, AnythingButBuffersWithSamplesPlaysNothingAndStopsThePreviousPreview)
{
    PreviewRig rig;
    // Covers no value, a number, an empty array, an array without buffers and a buffer of length
    // 0.
    const juce::var nothing[] = { juce::var(), juce::var(5), juce::var(juce::Array<juce::var>()),
                                  juce::var(juce::Array<juce::var>({ 5, "x" })), juce::var(new juce::VariantBuffer(0)) };

    for (const auto& value : nothing)
    {
        rig.play(value, "onA");
        EXPECT_FALSE(rig.preview().isPreviewRunning());
        EXPECT_FALSE(rig.handler.hasCurrentJob());
    }

    rig.play(PreviewRig::ramp(4 * previewBlock, 0.5f, 0.0f), "onB");
    ASSERT_TRUE(rig.preview().isPreviewRunning());
    rig.play(juce::var(7), "onA");
    EXPECT_TRUE(rig.preview().isFadingOut()) << "the earlier preview fades out all the same";

    pumpMessages(100);
    rig.owner.runJobs();
    // onA was passed only with unplayable values, so it must never have been called.
    EXPECT_TRUE(rig.get("a").isEmpty());
}

TEST(ScriptPreviewHandler, ASecondBufferReplacesTheFirstWhichEndsWithoutAFinalReport)
{
    PreviewRig rig;
    rig.play(PreviewRig::ramp(8 * previewBlock, 0.25f, 0.0f), "onA");
    rig.block();
    rig.block();
    pumpMessages(40);
    rig.owner.runJobs();

    rig.play(PreviewRig::ramp(3 * previewBlock, 0.75f, 0.0f), "onB");
    EXPECT_EQ(rig.preview().getPreviewPosition(), 0);
    // Waits for the first report before another block is rendered, so the position is still
    // exactly 0.
    ASSERT_TRUE(rig.owner.runUntil([&] { return ! rig.get("b").isEmpty(); }, 1000));
    EXPECT_EQ((double) rig.get("b").getFirst()[1], 0.0) << "reports from the start";
    EXPECT_EQ(rig.block().getSample(0, 0), 0.75f) << "the new buffer plays at once";

    const auto b = rig.playToEnd("b");
    ASSERT_FALSE(b.isEmpty());
    EXPECT_EQ(numStops(b), 1);
    // The replaced preview had played two of its eight blocks. Its function gets no stop call, so
    // a script can't take the change for a normal end.
    EXPECT_EQ(numStops(rig.get("a")), 0);
}
