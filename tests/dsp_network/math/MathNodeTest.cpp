/*
 * Tests the math operators through OpaqueNode, comparing blocks and frames with plainly written
 * arithmetic. The table from allOperations() drives the arithmetic and real-time tests: a row
 * creates a node, names the value to set and computes the expected sample. RecordingRegistrar
 * stands in for a node factory, so that registration can be checked entry by entry. Nodes are
 * created, prepared, given their values and then processed; one polyphonic test also sets a value
 * before prepare on purpose. The remaining tests cover the map node, values per voice and setting
 * a value from two threads.
 */
#include "common/RealtimeGuard.h"
#include "dsp_network/core/OpaqueNode.h"
#include "dsp_network/nodes/math/MathNodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using namespace scriptnode;
namespace Ops = scriptnode::math::Operations;

namespace
{
// Covers both signs, zero and values beyond 1, so clipping takes effect and the roots of negative
// numbers give NaN. The tests address channels by this size, so entries can be added freely.
const std::vector<float> inputs { -2.0f, -1.0f, -0.8f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.8f, 1.0f, 1.5f, 3.0f };

struct OpCase
{
    const char* id;
    std::function<void(OpaqueNode&)> create;
    float value;
    std::function<float(float, float)> expected;
};

template <typename Op>
std::function<void(OpaqueNode&)> creator()
{
    return [](OpaqueNode& n) { n.create<math::OpNode<Op, 1>>(); };
}

// NaN never equals itself, so two NaNs are accepted explicitly; the square root of -1 needs this.
// All other values must match exactly, without a tolerance.
bool sameFloat(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

/** Every operation with a value that exercises it, and its arithmetic written out plainly. */
std::vector<OpCase> allOperations()
{
    // An id may appear in several rows to reach its edge cases. For "div", 0.5 doubles the signal,
    // while 0 and -1 are expected to give silence. For "clip", the limit -0.3 turns every input
    // into 0.3. Operators whose result does not depend on the value get 7, which would show up in
    // the output if it were used.
    return {
        { "add", creator<Ops::add>(), 0.3f, [](float s, float v) { return s + v; } },
        { "sub", creator<Ops::sub>(), 0.3f, [](float s, float v) { return s - v; } },
        { "mul", creator<Ops::mul>(), 0.5f, [](float s, float v) { return s * v; } },
        { "div", creator<Ops::div>(), 0.5f, [](float s, float) { return s * 2.0f; } },
        { "div", creator<Ops::div>(), 4.0f, [](float s, float) { return s * 0.25f; } },
        { "div", creator<Ops::div>(), 0.0f, [](float, float) { return 0.0f; } },
        { "div", creator<Ops::div>(), -1.0f, [](float, float) { return 0.0f; } },
        { "tanh", creator<Ops::tanh>(), 1.0f, [](float s, float v) { return std::tanh(s * v); } },
        { "clip", creator<Ops::clip>(), 0.5f, [](float s, float) { return s > 0.5f ? 0.5f : (s < -0.5f ? -0.5f : s); } },
        { "clip", creator<Ops::clip>(), -0.3f, [](float, float) { return 0.3f; } },
        { "pow", creator<Ops::pow>(), 2.0f, [](float s, float) { return std::pow(s, 2.0f); } },
        { "pow", creator<Ops::pow>(), 0.5f, [](float s, float) { return std::pow(s, 0.5f); } },
        { "square", creator<Ops::square>(), 7.0f, [](float s, float) { return s * s; } },
        { "sqrt", creator<Ops::sqrt>(), 7.0f, [](float s, float) { return std::sqrt(s); } },
        { "abs", creator<Ops::abs>(), 7.0f, [](float s, float) { return std::abs(s); } },
        { "clear", creator<Ops::clear>(), 7.0f, [](float, float) { return 0.0f; } },
        { "sig2mod", creator<Ops::sig2mod>(), 7.0f, [](float s, float) { return s * 0.5f + 0.5f; } },
        { "sin", creator<Ops::sin>(), 7.0f, [](float s, float) { return std::sin(s); } },
        { "pi", creator<Ops::pi>(), 7.0f, [](float s, float) { return s * 3.1415927f; } },
    };
}

PrepareSpecs specs(int channels, snex::Types::PolyHandler* h = nullptr) { return { 48000.0, 512, channels, h }; }

// Runs one block with the same inputs in each channel and returns the channels one after another:
// sample i of channel 1 is at i + inputs.size().
std::vector<float> processBlock(OpaqueNode& n, int numChannels)
{
    std::vector<float> data;

    for (int c = 0; c < numChannels; ++c)
        data.insert(data.end(), inputs.begin(), inputs.end());

    std::vector<float*> channels;

    // The pointers are taken only once data has its full size, as a later insert could move the
    // storage and leave them dangling.
    for (int c = 0; c < numChannels; ++c)
        channels.push_back(data.data() + c * inputs.size());

    ProcessDataDyn d(channels.data(), (int) inputs.size(), numChannels);
    n.process(d);
    return data;
}
/** Records what each registered type's creation stores. */
struct RecordingRegistrar
{
    template <typename T>
    void record(bool poly)
    {
        // The node lives only for this call, so the entry copies what the tests need, and the
        // comparison of the exposed object with the node's own has to happen here.
        OpaqueNode n;
        n.create<T>();
        entries.push_back({ T::getStaticId().toString(), n.isPolyphonic, poly, n.description,
                            n.getParameterList(), n.exposedObject == n.getObjectPtr() });
    }

    template <typename Poly, typename Mono>
    void addNodePair()
    {
        // The polyphonic type is recorded first. The test of the descriptions relies on this order
        // to know which entry of a pair should be polyphonic.
        record<Poly>(true);
        record<Mono>(true);
    }

    template <typename T, typename Editor = editors::none>
    void addNode()
    {
        record<T>(false);
    }

    struct Entry
    {
        juce::String id;
        bool isPolyphonic;
        bool registeredAsPair;
        juce::String description;
        ParameterDataList parameters;
        bool exposed;
    };

    std::vector<Entry> entries;
};
} // namespace

TEST(MathNodeTest, BlocksAndFramesGiveTheExactArithmetic)
{
    for (const auto& c : allOperations())
    {
        // Names the value as well as the id, because several rows share an id and a failure could
        // not be told apart otherwise.
        SCOPED_TRACE(std::string(c.id) + " value " + std::to_string(c.value));

        OpaqueNode n;
        c.create(n);
        n.prepare(specs(2));
        n.setParameter(0, c.value);

        const auto block = processBlock(n, 2);

        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const auto expected = c.expected(inputs[i], c.value);
            EXPECT_TRUE(sameFloat(block[i], expected)) << inputs[i] << " -> " << block[i] << " expected " << expected;
            EXPECT_TRUE(sameFloat(block[i + inputs.size()], expected));

            float mono[1] = { inputs[i] };
            n.processFrame(mono, 1);
            EXPECT_TRUE(sameFloat(mono[0], expected)) << "mono frame " << inputs[i];

            // The second channel takes its input from the other end of the list, such as -2 with 3
            // for i = 0. Equal channels would hide a frame call that handles only the first one or
            // mixes them up.
            float stereo[2] = { inputs[i], inputs[inputs.size() - 1 - i] };
            n.processFrame(stereo, 2);
            EXPECT_TRUE(sameFloat(stereo[0], expected)) << "stereo frame " << inputs[i];
            EXPECT_TRUE(sameFloat(stereo[1], c.expected(inputs[inputs.size() - 1 - i], c.value)));
        }
    }
}

TEST(MathNodeTest, DocumentedValues)
{
    // Builds a fresh node for each call, so no value carries over from one check to the next.
    auto run = [](std::function<void(OpaqueNode&)> create, float value, float input)
    {
        OpaqueNode n;
        create(n);
        n.prepare(specs(1));
        n.setParameter(0, value);
        float frame[1] = { input };
        n.processFrame(frame, 1);
        return frame[0];
    };

    EXPECT_EQ(run(creator<Ops::sig2mod>(), 0.0f, -1.0f), 0.0f);
    EXPECT_EQ(run(creator<Ops::sig2mod>(), 0.0f, 0.0f), 0.5f);
    EXPECT_EQ(run(creator<Ops::sig2mod>(), 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(run(creator<Ops::abs>(), 0.0f, -0.5f), 0.5f);
    EXPECT_EQ(run(creator<Ops::sqrt>(), 0.0f, 0.25f), 0.5f);
    EXPECT_TRUE(std::isnan(run(creator<Ops::sqrt>(), 0.0f, -1.0f)));
    EXPECT_EQ(run(creator<Ops::tanh>(), 1.0f, 0.0f), 0.0f);
    // The one check with a tolerance; tanh only approaches 1, and the result depends on the
    // precision of the implementation.
    EXPECT_NEAR(run(creator<Ops::tanh>(), 1.0f, 50.0f), 1.0f, 1e-6);
    EXPECT_EQ(run(creator<Ops::clip>(), 0.5f, 0.8f), 0.5f);
    EXPECT_EQ(run(creator<Ops::clip>(), 0.5f, -0.8f), -0.5f);
}

TEST(MathNodeTest, EveryOperatorDescribesItselfAlike)
{
    struct Expected
    {
        const char* id;
        float defaultValue;
        bool poly;
    };

    // Listed in the order of registration, since the entries are compared by position. Moving an
    // operator in the registration means moving its row here too.
    const Expected table[] = { { "add", 0, true }, { "tanh", 1, true }, { "mul", 1, true }, { "sub", 0, true },
                               { "div", 1, true }, { "clip", 1, true }, { "clear", 0, false }, { "sin", 2, false },
                               { "pi", 2, false }, { "sig2mod", 0, false }, { "abs", 0, false },
                               { "square", 1, true }, { "sqrt", 1, true }, { "pow", 1, true } };

    RecordingRegistrar r;

    math::registerMathNodes(r);

    // 9 pairs (two entries each), 5 one-voice operators and map.
    ASSERT_EQ(r.entries.size(), 9u * 2 + 5 + 1);

    // Runs on across the rows because a pair takes up two entries. After the table it has passed
    // 18 + 5 = 23 entries, which leaves the last one for map.
    size_t e = 0;

    for (const auto& t : table)
    {
        const int count = t.poly ? 2 : 1;

        for (int k = 0; k < count; ++k, ++e)
        {
            const auto& entry = r.entries[e];
            SCOPED_TRACE(entry.id);
            EXPECT_EQ(entry.id, t.id);
            EXPECT_EQ(entry.registeredAsPair, t.poly);
            // Both entries of a pair are registered as such, but only the first is the polyphonic
            // type.
            EXPECT_EQ(entry.isPolyphonic, t.poly && k == 0);
            EXPECT_EQ(entry.description, "A math operator on the input signal");
            EXPECT_TRUE(entry.exposed);
            ASSERT_EQ(entry.parameters.size(), 1);

            const auto& p = entry.parameters[0];
            EXPECT_EQ(p.getId(), "Value");
            EXPECT_EQ(p.index, 0);
            EXPECT_EQ(p.min, 0.0f);
            EXPECT_EQ(p.max, 1.0f);
            EXPECT_EQ(p.skew, 1.0f);
            EXPECT_EQ(p.step, 0.0f);
            EXPECT_EQ(p.defaultValue, t.defaultValue);
            EXPECT_TRUE(p.callback.isValid());

            // Every operation is listed as polyphonic, the one-voice-only ones included.
            EXPECT_TRUE(NodeFlagRegistry::hasFlag(t.id, NodeFlagRegistry::Flags::IsPolyphonic));
        }
    }

    const auto& mapEntry = r.entries.back();
    EXPECT_EQ(mapEntry.id, "map");
    EXPECT_FALSE(mapEntry.isPolyphonic);
    EXPECT_EQ(mapEntry.description, "A math operator that maps a signal from one range to another");
    ASSERT_EQ(mapEntry.parameters.size(), 4);
    const char* mapIds[] = { "InputStart", "InputEnd", "OutputStart", "OutputEnd" };
    const float mapDefaults[] = { 0, 1, 0, 1 };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(mapEntry.parameters[i].getId(), mapIds[i]);
        EXPECT_EQ(mapEntry.parameters[i].index, i);
        EXPECT_EQ(mapEntry.parameters[i].defaultValue, mapDefaults[i]);
    }
}

TEST(MathNodeTest, MapClampsBeforeScaling)
{
    struct Case
    {
        float inStart, inEnd, outStart, outEnd;
        float input, expected;
    };

    // In the last row, input 1 is halfway through 0..2 and so gives 15 in 10..20. Inputs outside
    // the range stop at its ends: 1.7 gives 1. A range with equal ends gives the output start,
    // 0.2, for inputs on either side, so nothing is divided by zero.
    const Case cases[] = {
        { 0, 1, 0, 1, 0.3f, 0.3f },    { 0, 1, 0, 1, -0.5f, 0.0f },  { 0, 1, 0, 1, 1.7f, 1.0f },
        { 0.5f, 0.5f, 0.2f, 1, 0.9f, 0.2f }, { 0.5f, 0.5f, 0.2f, 1, -3.0f, 0.2f },
        { 1, 0, 0, 1, 0.5f, 0.0f },    { 1, 0, 0, 1, 1.5f, -0.5f },  { 1, 0, 0, 1, 3.0f, -1.0f },
        { 0, 2, 10, 20, 1.0f, 15.0f },
    };

    for (const auto& c : cases)
    {
        OpaqueNode n;
        n.create<math::map>();
        n.prepare(specs(1));
        n.setParameter(0, c.inStart);
        n.setParameter(1, c.inEnd);
        n.setParameter(2, c.outStart);
        n.setParameter(3, c.outEnd);

        float frame[1] = { c.input };
        n.processFrame(frame, 1);
        EXPECT_FLOAT_EQ(frame[0], c.expected) << c.inStart << ".." << c.inEnd << " in " << c.input;

        // The block path has to agree with the frame path. Checking the last of three equal
        // samples shows that the whole block was handled.
        float block[3] = { c.input, c.input, c.input };
        float* channels[] = { block };
        ProcessDataDyn d(channels, 3, 1);
        n.process(d);
        EXPECT_FLOAT_EQ(block[2], c.expected);
    }
}

TEST(MathNodeTest, PolyphonicValueReachesAllVoicesOrTheRenderedOne)
{
    snex::Types::PolyHandler h(true);
    OpaqueNode n;
    n.create<math::OpNode<Ops::mul, 256>>();
    EXPECT_TRUE(n.isHeapAllocated());

    // The cast is unchecked, so its type must be exactly the one created above.
    auto& node = *static_cast<math::OpNode<Ops::mul, 256>*>(n.getObjectPtr());

    // Before prepare there is no handler: every voice.
    n.setParameter(0, 0.25);

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(node.value.getVoice(v), 0.25f);

    n.prepare(specs(1, &h));

    {
        // Inside this scope a set reaches all 256 voices, although a handler is now present.
        snex::Types::PolyHandler::ScopedAllVoiceSetter all(h);
        n.setParameter(0, 0.5);
    }

    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(node.value.getVoice(v), 0.5f);

    {
        // Inside this scope both setting and processing concern voice 5 alone: its value becomes
        // 2, so 3 turns into 6, and its neighbours keep 0.5.
        snex::Types::PolyHandler::ScopedVoiceSetter voice(h, 5);
        n.setParameter(0, 2.0);

        float frame[1] = { 3.0f };
        n.processFrame(frame, 1);
        EXPECT_EQ(frame[0], 6.0f);
    }

    EXPECT_EQ(node.value.getVoice(5), 2.0f);
    EXPECT_EQ(node.value.getVoice(4), 0.5f);
    EXPECT_EQ(node.value.getVoice(6), 0.5f);

    // Rendering voice 4 confirms that it still uses its own value: 3 * 0.5 is 1.5.
    snex::Types::PolyHandler::ScopedVoiceSetter voice(h, 4);
    float frame[1] = { 3.0f };
    n.processFrame(frame, 1);
    EXPECT_EQ(frame[0], 1.5f);
}

TEST(MathNodeTest, ProcessingNeitherAllocatesNorLocks)
{
    if (! mivo::test::RealtimeGuard::isAvailable())
        GTEST_SKIP() << "no real-time hooks in sanitizer builds";

    snex::Types::PolyHandler h(true);
    // Held by pointer, so the nodes stay where they are while the vector grows.
    std::vector<std::unique_ptr<OpaqueNode>> nodes;

    for (const auto& c : allOperations())
    {
        nodes.push_back(std::make_unique<OpaqueNode>());
        c.create(*nodes.back());
    }

    nodes.push_back(std::make_unique<OpaqueNode>());
    nodes.back()->create<math::OpNode<Ops::pow, 256>>();
    nodes.push_back(std::make_unique<OpaqueNode>());
    nodes.back()->create<math::map>();

    // Preparation may allocate, so it is finished for all nodes before the guard starts.
    for (auto& n : nodes)
        n->prepare(specs(2, &h));

    std::vector<float> left(512, 0.25f), right(512, -0.5f);
    float* channels[] = { left.data(), right.data() };

    mivo::test::RealtimeGuard guard;

    for (int block = 0; block < 4; ++block)
    {
        // Each block renders another voice, 0 to 3, so the 256-voice node is also covered beyond
        // its first voice.
        snex::Types::PolyHandler::ScopedVoiceSetter voice(h, block);

        for (auto& n : nodes)
        {
            ProcessDataDyn d(channels, 512, 2);
            n->process(d);
            // Setting a value is held to the same rule as processing, because connections may send
            // values from the audio thread.
            n->setParameter(0, 0.5);

            float frame[2] = { 0.1f, 0.2f };
            n->processFrame(frame, 2);
            n->processFrame(frame, 1);
        }
    }

    MIVO_EXPECT_REALTIME_SAFE(guard);
}

TEST(MathNodeTest, TheValueMayBeSentFromTwoThreadsWhileTheAudioThreadReadsIt)
{
    // A connection sends from the audio thread while a rebuild re-sends the last value from the
    // message thread: every block must see one of the values sent, never a mix of two.
    OpaqueNode n;
    n.create<math::OpNode<Ops::add, 1>>();
    n.prepare(specs(1, nullptr));
    n.setParameter(0, 0.25);

    std::atomic<bool> stop { false };
    std::thread other([&]
    {
        while (! stop)
            n.setParameter(0, 0.75);
    });

    bool onlySentValues = true;

    for (int i = 0; i < 20000; ++i)
    {
        n.setParameter(0, 0.25);
        // With an input of 0 the add operator returns its value unchanged, so the output shows
        // exactly what the audio side read.
        float frame[1] = { 0.0f };
        n.processFrame(frame, 1);
        // Gathered in one flag and checked after the loop, which keeps the test macros out of the
        // 20000 rounds and the two threads closely interleaved.
        onlySentValues = onlySentValues && (frame[0] == 0.25f || frame[0] == 0.75f);
    }

    // Set before the join, since the other thread loops until it sees this flag.
    stop = true;
    other.join();
    EXPECT_TRUE(onlySentValues);
}
