/*
 * Checks how DspInstance passes audio and parameters between scripts and a module. A probe module
 * made by its own small factory records what reaches it, and the smoothed_gainer module, held by a
 * ModuleRig, supplies real parameters, constants and a gain. Buffers go in singly or as arrays of
 * channels, and the two paths differ: a bypass change is crossfaded on arrays alone. An instance
 * has to be prepared before it processes, and a pending bypass change lasts until an array block
 * uses it up, so the order of calls matters in several tests. The last two tests reach the
 * instance through the script engine.
 */
#include "tests/scripting/dsp/DspModuleRig.h"

#include "scripting/dsp/StaticDspFactory.h"
#include "scripting/dsp/modules/SmoothedGainer.h"
#include "scripting/interpreter/MivoJavascriptEngine.h"
#include "scripting/interpreter/RootObject.h"

#include <limits>

using namespace mivo;
using namespace mivo::test;
using mivo::ScriptingDsp::SmoothedGainer;

namespace
{
/** Records what reaches it and adds "Offset" to every sample; with "EmitNaN" on it writes a NaN
    into the second sample of every channel. */
struct ProbeModule : DspBaseObject
{
    void prepareToPlay(double sampleRate, int blockSize) override
    {
        lastBlockSize = blockSize;
        seen.reserve(1024); // recording must not allocate on the audio path
    }

    // Reads data[0] without a check, so it needs at least one channel.
    void processBlock(float** data, int numChannels, int numSamples) override
    {
        ++numCalls;
        lastNumChannels = numChannels;
        lastNumSamples = numSamples;
        // Copied before the offset is added, so seen holds the input of the first channel and not
        // the output. Up to 1024 samples fit into the space reserved in prepareToPlay.
        seen.assign(data[0], data[0] + numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                data[c][i] += offset;

        // Runs after the offset so that the NaN is what remains in the sample. A block of one
        // sample has no second one and gets none.
        if (emitNaN && numSamples > 1)
            for (int c = 0; c < numChannels; ++c)
                data[c][1] = std::numeric_limits<float>::quiet_NaN();
    }

    int getNumParameters() const override { return 2; }
    float getParameter(int index) const override { return index == 0 ? offset : (emitNaN ? 1.0f : 0.0f); }
    void setParameter(int index, float v) override
    {
        if (index == 0)
            offset = v;
        else
            emitNaN = v > 0.5f;
    }

    int getNumConstants() const override { return 2; }
    // Writes no terminating zero; the length goes back through size. The caller's buffer needs
    // room for at least seven characters, the length of "EmitNaN".
    void getIdForConstant(int index, char* name, int& size) const override
    {
        const char* n = index == 0 ? "Offset" : "EmitNaN";
        size = (int) std::strlen(n);
        std::memcpy(name, n, (size_t) size);
    }

    // The tests hold a DspInstance and not the module inside it, so the records are static. All
    // probes share them, and a new probe does not reset them.
    static inline int lastBlockSize = 0;
    static inline int numCalls = 0;
    static inline int lastNumChannels = 0;
    static inline int lastNumSamples = 0;
    static inline Samples seen;

    // These two belong to one probe, unlike the records. A new probe therefore adds nothing and
    // passes its input through.
    float offset = 0.0f;
    bool emitNaN = false;
};

struct ProbeFactory : StaticDspFactory
{
    // A virtual call from a constructor reaches the override of the class being constructed, here
    // the one below. An override in a class derived from this one would not be called.
    ProbeFactory() { registerModules(); }
    juce::Identifier getId() const override { return "probe"; }
    void registerModules() override { registerModule<ProbeModule>("probe"); }
};

// Gives a new, prepared probe per call. The factory is created on the first call and kept for the
// later ones.
DspInstance::Ptr createProbe(int blockSize = 4)
{
    static DspFactory::Ptr factory(new ProbeFactory());
    DspInstance::Ptr p(dynamic_cast<DspInstance*>(factory->createModule("probe").getObject()));
    p->prepareToPlay(44100.0, blockSize);
    return p;
}

juce::var array(std::initializer_list<juce::var> elements)
{
    return juce::Array<juce::var>(elements);
}
} // namespace

TEST(DspInstance, ProcessingRefusesWhatItCannotProcessWithTheScriptErrors)
{
    // With a sample rate of 0 the rig leaves the instance unprepared.
    ModuleRig unprepared("smoothed_gainer", 0.0);
    const auto four = makeBuffer(constant(4, 1.0f));
    EXPECT_EQ(thrownBy([&] { unprepared.instance->processBlock(four); }),
              "smoothed_gainer: prepareToPlay must be called before processing buffers.");

    // Neither a block size of 0 nor a sample rate of 0 or less prepares it.
    unprepared.instance->prepareToPlay(44100.0, 0);
    // The block size is valid in these two calls, so the sample rate alone is the reason for the
    // refusal.
    unprepared.instance->prepareToPlay(-1.0, 512);
    unprepared.instance->prepareToPlay(0.0, 512);
    EXPECT_FALSE(unprepared.instance->isPrepared());

    const auto three = makeBuffer(constant(3, 1.0f));
    const auto eight = makeBuffer(constant(8, 1.0f));
    // One channel more than the 16 that processBlock takes.
    juce::Array<juce::var> seventeen;

    for (int i = 0; i < 17; ++i)
        seventeen.add(makeBuffer(constant(4, 1.0f)));

    struct Case
    {
        const char* what;
        juce::var data;
        bool bypassPending;
        const char* error;
    };

    // An empty error text marks a call that has to succeed. The prepared block is 4 samples long,
    // which matters to the crossfade of two buffers with 8 samples. A pending change also makes an
    // array of one buffer fail, though that array is fine without it. An empty array is accepted
    // and does nothing harmful to the call.
    const Case cases[] = {
        { "second buffer shorter", array({ four, three }), false, "Buffer size mismatch" },
        { "second buffer longer", array({ three, four }), false, "Buffer size mismatch" },
        { "number in the array", array({ four, 1 }), false, "processBlock must be called on array of buffers" },
        { "a number", 5, false, "Data Buffer is not valid" },
        { "a text", "buffer", false, "Data Buffer is not valid" },
        { "an object", juce::var(new juce::DynamicObject()), false, "Data Buffer is not valid" },
        { "one buffer with a bypass change", array({ four }), true, "Array wasn't initialized correctly" },
        { "crossfade longer than prepared", array({ eight, eight }), true, "Buffer size mismatch" },
        { "seventeen channels", seventeen, false, "processBlock can't process more than 16 channels" },
        { "one buffer", four, false, "" },
        { "two buffers", array({ four, four }), false, "" },
        { "an empty array", array({}), false, "" },
    };

    for (const auto& c : cases)
    {
        // A new probe per row, because a refused row can leave its bypass change pending.
        auto probe = createProbe(4);

        // Passing the value the probe already has is enough, since the call itself marks a change
        // as pending.
        if (c.bypassPending)
            probe->setBypassed(false);

        // The counter is shared by all probes and would still hold the calls of earlier rows.
        ProbeModule::numCalls = 0;
        // The buffer is used by several rows. The accepted ones leave it at 1 because the offset
        // of a new probe is 0.
        const auto samplesBefore = samplesOf(four);
        EXPECT_EQ(thrownBy([&] { probe->processBlock(c.data); }), c.error) << c.what;

        // A refused call must leave no trace: the arguments are checked before the module runs, so
        // no channel is processed when a later one turns out to be wrong.
        if (juce::String(c.error).isNotEmpty())
        {
            EXPECT_EQ(ProbeModule::numCalls, 0) << c.what << ": the module must not run";
            EXPECT_EQ(samplesOf(four), samplesBefore) << c.what;
        }
    }
}

TEST(DspInstance, ArraysPassEveryChannelAndBuffersOne)
{
    // Covers one channel inside an array, which is a different path from a single buffer, up to
    // the limit of 16.
    for (int n : { 1, 2, 3, 16 })
    {
        auto probe = createProbe(4);
        // Parameter 0 is the offset. Channel c is filled with c, so channel 2 has to come out as
        // 2.5, and channels that were swapped or processed twice would show.
        probe->setParameter(0, 0.5);
        juce::Array<juce::var> buffers;

        for (int c = 0; c < n; ++c)
            buffers.add(makeBuffer(constant(4, (float) c)));

        // Made outside the realtime check, because building the array may allocate. It refers to
        // the same buffers, so the results can be read from the first list.
        const juce::var data(buffers);
        expectRealtimeSafe([&] { probe->processBlock(data); });
        EXPECT_EQ(ProbeModule::lastNumChannels, n);
        EXPECT_EQ(ProbeModule::lastNumSamples, 4);

        for (int c = 0; c < n; ++c)
            expectSamples(samplesOf(buffers[c]), constant(4, (float) c + 0.5f), "channel");
    }

    // A single buffer may be longer than the prepared block: nothing of the instance is sized by it.
    auto probe = createProbe(4);
    const auto longer = makeBuffer(constant(9, 1.0f));
    expectRealtimeSafe([&] { probe->processBlock(longer); });
    EXPECT_EQ(ProbeModule::lastNumChannels, 1);
    EXPECT_EQ(ProbeModule::lastNumSamples, 9);
}

TEST(DspInstance, NonFiniteAndDenormalSamplesComeOutAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Eight times the smallest denormal is still far below the smallest normal float.
    const float denormal = std::numeric_limits<float>::denorm_min() * 8.0f;

    for (bool stereo : { false, true })
    {
        auto probe = createProbe(4);
        // The bad samples sit at different places in the two channels, so cleaning one channel by
        // the pattern of the other would fail.
        const auto l = makeBuffer({ nan, denormal, -inf, 0.25f });
        const auto r = makeBuffer({ 0.5f, nan, denormal, inf });
        const juce::var data = stereo ? array({ l, r }) : l;

        expectRealtimeSafe([&] { probe->processBlock(data); });
        // The probe records its input, so this shows that the samples are cleaned before the
        // module runs and not just on the way out.
        expectSamples(ProbeModule::seen, { 0.0f, 0.0f, 0.0f, 0.25f }, "what the module sees");
        expectSamples(samplesOf(l), { 0.0f, 0.0f, 0.0f, 0.25f }, "left");

        if (stereo)
            expectSamples(samplesOf(r), { 0.5f, 0.0f, 0.0f, 0.0f }, "right");

        // A NaN the module makes leaves as 0, on every path.
        probe->setParameter(1, 1.0);
        const auto ones = makeBuffer(constant(4, 1.0f));
        const auto ones2 = makeBuffer(constant(4, 1.0f));
        const juce::var next = stereo ? array({ ones, ones2 }) : ones;
        expectRealtimeSafe([&] { probe->processBlock(next); });
        // The probe writes its NaN into sample 1, so that one becomes 0 and the others keep their
        // 1.
        expectSamples(samplesOf(ones), { 1.0f, 0.0f, 1.0f, 1.0f }, "module NaN");

        if (stereo)
        {
            // Nothing is bypassed, but the call still makes the next array block a crossfade from
            // the dry signal to the module. Parameter 1 is still on, so the module makes its NaN
            // here too.
            probe->setBypassed(false);
            const auto a = makeBuffer(constant(4, 1.0f));
            const auto b = makeBuffer(constant(4, 1.0f));
            const juce::var crossfaded = array({ a, b });
            // Sample 2 is 0.5 dry plus 0.5 from the module, which gives 1. Sample 1 gets its dry
            // 0.75 and nothing from the module.
            expectRealtimeSafe([&] { probe->processBlock(crossfaded); });

            // The dry ramp falls 1, 0.75, 0.5, 0.25 while the module's part rises; its NaN counts as 0.
            expectSamplesNear(samplesOf(a), { 1.0f, 0.75f, 1.0f, 1.0f }, 1.0e-6, "crossfade with a module NaN");
        }
    }
}

TEST(DspInstance, ABypassChangeCrossfadesOverOneArrayBlock)
{
    // A gain of 0 that applies at once: the module's output is silence, the dry signal is 1.
    ModuleRig rig("smoothed_gainer", 44100.0, 8);
    rig.set(SmoothedGainer::FastMode, 0.0);
    rig.set(SmoothedGainer::SmoothingTime, 0.0);
    rig.set(SmoothedGainer::Gain, 0.0);

    const auto ones = constant(8, 1.0f);
    // Named after the dry signal, which is all that can be heard with a gain of 0. The ramp is i /
    // 8, so over 8 samples it goes from 0 to 0.875 and reaches its end value with the next block.
    const auto fadeIn = generate(8, [](int i) { return (float) i / 8.0f; });
    const auto fadeOut = generate(8, [](int i) { return 1.0f - (float) i / 8.0f; });

    struct Step
    {
        const char* what;
        int bypass; // -1: no call of setBypassed
        Samples expected;
    };

    // The steps share one instance and build on each other, so their order counts. A crossfade
    // takes one block, which is why the step after it is plain again. Setting the value that is
    // already set starts the ramp from the beginning: the second bypass drops from the full dry
    // signal to 0 and rises again.
    const Step steps[] = {
        { "processing", -1, constant(8, 0.0f) },
        { "bypass: the module fades out", 1, fadeIn },
        { "bypassed: untouched", -1, ones },
        { "bypassed again: one more crossfade", 1, fadeIn },
        { "bypass off: the module fades in", 0, fadeOut },
        { "processing again", -1, constant(8, 0.0f) },
        { "unchanged value still crossfades", 0, fadeOut },
    };

    for (const auto& s : steps)
    {
        if (s.bypass >= 0)
            rig.instance->setBypassed(s.bypass == 1);

        // Two buffers, as a single one would not be crossfaded.
        const auto out = rig.process(ones, ones);
        expectSamplesNear(out[0], s.expected, 1.0e-6, s.what);
        expectSamplesNear(out[1], s.expected, 1.0e-6, s.what);
        EXPECT_FALSE(rig.instance->isBypassChangePending()) << s.what;
    }

    // A single buffer neither crossfades nor clears a pending change.
    rig.instance->setBypassed(true);
    const auto mono = rig.process(ones);
    // The bypass is requested but not yet in force, so the output is still the silence of the
    // module and not the dry 1.
    expectSamples(mono[0], constant(8, 0.0f), "single buffer while a change is pending");
    EXPECT_TRUE(rig.instance->isBypassChangePending());
}

TEST(DspInstance, ParametersReachTheModuleOnlyForItsIndexes)
{
    ModuleRig rig("smoothed_gainer");

    rig.set(SmoothedGainer::Gain, 0.25);
    EXPECT_EQ(rig.get(SmoothedGainer::Gain), 0.25);

    // The module has the parameters 0 to 3, so 4 is the first index past the end. Writing there is
    // ignored and reading gives a void value, not 0.
    for (int index : { -1, -100, 4, 1000 })
    {
        rig.instance->setParameter(index, 3.0);
        EXPECT_TRUE(rig.instance->getParameter(index).isVoid()) << index;
    }

    // A value that is no finite number is ignored.
    rig.set(SmoothedGainer::Gain, std::numeric_limits<double>::quiet_NaN());
    rig.set(SmoothedGainer::Gain, std::numeric_limits<double>::infinity());
    EXPECT_EQ(rig.get(SmoothedGainer::Gain), 0.25);
    // Still the initial value: none of the writes of 3.0 to a wrong index ended up in a
    // neighbouring parameter.
    EXPECT_EQ(rig.get(SmoothedGainer::SmoothingTime), 200.0);
}

TEST(DspInstance, ConstantsInfoAndIndexedAccess)
{
    ModuleRig rig("smoothed_gainer");
    auto& dsp = *rig.instance;

    EXPECT_EQ(dsp.getNumParameters(), 4);
    EXPECT_EQ(dsp.getNumModuleConstants(), 4);
    const char* names[] = { "Gain", "SmoothingTime", "FastMode", "TargetValue" };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(dsp.getConstantId(i), names[i]);
        // The value of a constant is the index of the parameter with that name, which is what lets
        // a script write dsp[dsp.Gain]. It has to be an integer to serve as an index.
        EXPECT_EQ((int) dsp.getConstantValue(i), i);
        EXPECT_TRUE(dsp.getConstantValue(i).isInt());
    }

    // Past either end, ids are empty texts and values are void.
    EXPECT_EQ(dsp.getConstantId(4), "");
    EXPECT_EQ(dsp.getConstantId(-1), "");
    EXPECT_TRUE(dsp.getConstantValue(4).isVoid());
    EXPECT_EQ(dsp.getObjectName(), juce::Identifier("DspModule"));
    EXPECT_EQ(dsp.getValueText(), "DSP object");

    // The exact text, with the initial parameter values in it, so this has to run before the
    // script below changes two of them.
    EXPECT_EQ(dsp.getInfo(), "Name: smoothed_gainer\n"
                             "Parameters: 4\n"
                             "Parameter #0: current value: 1\n"
                             "Parameter #1: current value: 200\n"
                             "Parameter #2: current value: 1\n"
                             "Parameter #3: current value: 1\n"
                             "\n"
                             "Constants: 4\n"
                             "Constant #0: Gain = 0\n"
                             "Constant #1: SmoothingTime = 1\n"
                             "Constant #2: FastMode = 2\n"
                             "Constant #3: TargetValue = 3\n");

    MivoJavascriptEngine engine;
    engine.getRootObject()->setProperty("dsp", juce::var(rig.instance.get()));
    // Reads and writes with brackets must reach the same parameters as setParameter and
    // getParameter, both by constant and by plain number. The index 9 does not exist and gives an
    // empty name.
    const auto r = engine.execute("const var d = dsp;"
                                  "d[d.Gain] = 0.5;"
                                  "dsp[1] = 50;"
                                  "var g = d[d.Gain];"
                                  "var viaFunction = dsp.getParameter(dsp.Gain);"
                                  "var names = [dsp.getConstantId(0), dsp.getConstantId(9)];"
                                  "var count = dsp.getNumConstants();",
                                  true);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ(rig.get(SmoothedGainer::Gain), 0.5);
    EXPECT_EQ(rig.get(SmoothedGainer::SmoothingTime), 50.0);
    EXPECT_EQ((double) engine.getRootObject()->getProperty("g"), 0.5);
    EXPECT_EQ((double) engine.getRootObject()->getProperty("viaFunction"), 0.5);
    EXPECT_EQ(engine.getRootObject()->getProperty("names")[0].toString(), "Gain");
    EXPECT_EQ(engine.getRootObject()->getProperty("names")[1].toString(), "");
    // Scripts ask with getNumConstants for the count that C++ reads from getNumModuleConstants.
    EXPECT_EQ((int) engine.getRootObject()->getProperty("count"), 4);
}

TEST(DspInstance, ScriptsProcessThroughTheFunctionsAndTheShiftOperators)
{
    // Starts unprepared so that the error can be checked first; the script prepares the instance
    // further down.
    ModuleRig rig("smoothed_gainer", 0.0);
    MivoJavascriptEngine engine;
    engine.getRootObject()->setProperty("dsp", juce::var(rig.instance.get()));
    engine.getRootObject()->setProperty("a", makeBuffer(constant(4, 2.0f)));
    engine.getRootObject()->setProperty("b", makeBuffer(constant(4, 4.0f)));

    EXPECT_EQ(engine.execute("dsp << a;", true).getErrorMessage(),
              "smoothed_gainer: prepareToPlay must be called before processing buffers.");

    struct Case
    {
        const char* script;
        float a, b;
        const char* error;
    };

    // A number shifted into a buffer fills it, so the rows begin with a at 2 and b at 4, and the
    // gain of 0.5 halves what is processed. The refused rows leave both as filled. In the last row
    // the array uses up the crossfade, and after refilling, the single buffer passes unchanged at
    // 2. That row leaves the instance bypassed, so it has to stay last.
    const Case cases[] = {
        { "a << 2.0; b << 4.0; dsp.processBlock(a);", 1.0f, 4.0f, "" },
        { "a << 2.0; b << 4.0; dsp << a;", 1.0f, 4.0f, "" },
        { "a << 2.0; b << 4.0; dsp >> [a, b];", 1.0f, 2.0f, "" },
        { "a << 2.0; b << 4.0; dsp.processBlock(7);", 2.0f, 4.0f, "Data Buffer is not valid" },
        { "a << 2.0; b << 4.0; dsp << [a, 1];", 2.0f, 4.0f, "processBlock must be called on array of buffers" },
        { "dsp.setBypassed(true); dsp << [a, b]; a << 2.0; b << 4.0; dsp << a;", 2.0f, 4.0f, "" },
    };

    // FastMode and SmoothingTime are set to 0 so that the gain applies at once and the expected
    // values are exact.
    ASSERT_TRUE(engine.execute("dsp.prepareToPlay(44100.0, 4);"
                               "dsp.setParameter(dsp.FastMode, 0);"
                               "dsp.setParameter(dsp.SmoothingTime, 0);"
                               "dsp.setParameter(dsp.Gain, 0.5);",
                               true)
                    .wasOk());

    for (const auto& c : cases)
    {
        // Errors of function calls carry the call's position, those of the shift operators none.
        const auto r = engine.execute(c.script, true);
        EXPECT_EQ(withoutPosition(r), c.error) << c.script;
        // Looks at the last of the four samples.
        EXPECT_EQ(samplesOf(engine.getRootObject()->getProperty("a"))[3], c.a) << c.script;
        EXPECT_EQ(samplesOf(engine.getRootObject()->getProperty("b"))[3], c.b) << c.script;
    }

    ASSERT_TRUE(engine.execute("var bypassed = dsp.isBypassed(); var info = dsp.getInfo();", true).wasOk());
    // Relies on the bypass that the last row of the table switched on.
    EXPECT_TRUE((bool) engine.getRootObject()->getProperty("bypassed"));
    EXPECT_TRUE(engine.getRootObject()->getProperty("info").toString().startsWith("Name: smoothed_gainer\nParameters: 4\n"));
}
