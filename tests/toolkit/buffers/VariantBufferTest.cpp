/*
 * Tests a float buffer that scripts hold inside a juce::var, through its C++ members, its
 * arithmetic and copy operators, and the methods it registers for scripts. Most tests build a
 * buffer with makeBuffer, act on it through call, invoke or applyOperator, then read it back with
 * samples, which looks into the same shared object. Script errors travel as a thrown juce::String,
 * which errorOf turns into comparable text. Many tests walk a table of cases; where the operation
 * writes to the buffer, each row gets a fresh one so that no row depends on the row before.
 */
#include <gtest/gtest.h>

#include "toolkit/buffers/VariantBuffer.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using juce::var;
using juce::VariantBuffer;
using mivo::VariantBufferHelpers;
using Op = mivo::VariantBufferHelpers::Operator;

namespace
{
// The returned var shares ownership of the new buffer, which lives as long as some var refers to
// it. Values pass through setSampleChecked, so NaN, infinity and subnormals would arrive as 0; a
// test that needs them in memory has to wrap its own array. An empty list gives a buffer of size
// 0.
var makeBuffer(std::initializer_list<float> values)
{
    auto* b = new VariantBuffer((int) values.size());
    int i = 0;

    for (auto v : values)
        b->setSampleChecked(i++, v);

    return var(b);
}

// Precondition: v holds a buffer. The reference is valid while a var keeps the object alive; in
// buf(call(...)) the temporary var does so until the end of the full expression.
VariantBuffer& buf(const var& v)
{
    auto* b = VariantBufferHelpers::getBuffer(v);
    EXPECT_NE(b, nullptr);
    return *b;
}

// Takes a copy, so later writes to the buffer don't change the vector. For size 0 both pointers
// are equal, even when null, and the vector is empty.
std::vector<float> samples(const var& v)
{
    const auto& b = buf(v);
    return std::vector<float>(b.getReadPointer(), b.getReadPointer() + b.getSize());
}

// The array supplies the contiguous pointer and count that invoke takes. Without args the count is
// 0, which makes the method use its defaults.
var call(const var& object, const char* method, std::initializer_list<var> args = {})
{
    juce::Array<var> a(args);
    return object.invoke(juce::Identifier(method), a.begin(), a.size());
}

/** The text a script error carries, or "<no error>". */
juce::String errorOf(const std::function<void()>& f)
{
    // Catches juce::String alone, the type script errors are thrown as; an exception of another
    // type passes through to the caller.
    try
    {
        f();
    }
    catch (const juce::String& message)
    {
        return message;
    }

    return "<no error>";
}

// The value must hold an array, since getArray returns null for other types. Narrowing to float
// lets the results be compared with float literals.
std::vector<float> asFloats(const var& array)
{
    std::vector<float> v;

    for (const auto& e : *array.getArray())
        v.push_back((float) (double) e);

    return v;
}
} // namespace

TEST(VariantBuffer, ConstructionAndPlainMemory)
{
    EXPECT_EQ(VariantBuffer(4).getSize(), 4);
    EXPECT_TRUE(VariantBuffer(4).isSilent());
    EXPECT_EQ(VariantBuffer(0).getSize(), 0);
    // A negative size counts as 0, and such a buffer has no memory, so its read pointer is null.
    EXPECT_EQ(VariantBuffer(-3).getSize(), 0);
    EXPECT_EQ(VariantBuffer(-3).getReadPointer(), nullptr);

    // Null data never leaves a size that promises samples.
    EXPECT_EQ(VariantBuffer(nullptr, 10).getSize(), 0);

    // The view refers to this array without copying it: the 0.75 written through sample 1 shows up
    // in memory[1]. The array must therefore outlive the view.
    float memory[3] = { 0.5f, -1.0f, 0.25f };
    VariantBuffer view(memory, 3);
    EXPECT_EQ(view.getSize(), 3);
    EXPECT_FALSE(view.isSilent());
    view.setSampleChecked(1, 0.75f);
    EXPECT_EQ(memory[1], 0.75f);

    // With null data the requested size of 5 is dropped. Range queries then give 0 and texts come
    // out empty, while checked access still throws, even for index 0.
    view.referToData(nullptr, 5);
    EXPECT_EQ(view.getSize(), 0);
    EXPECT_EQ(view.getMagnitude(0, 5), 0.0f);
    EXPECT_EQ(view.toDebugString(), "Buffer (size: 0)");
    EXPECT_EQ(view.toCharString(4, 0.0f, 1.0f), "");
    EXPECT_TRUE(errorOf([&] { view.getSampleChecked(0); }).contains("Invalid get sample index: 0"));

    // The view can be pointed at new memory at any time. Sample 0 is now memory[1], which holds
    // the 0.75 written earlier.
    view.referToData(memory + 1, 2);
    EXPECT_EQ(view.getSampleChecked(0), 0.75f);
    EXPECT_EQ(view.getSize(), 2);
}

// Recognition goes by the object's type. A DynamicObject and the nested Factory are objects but
// not buffers, and isBuffer and getBuffer must agree on each of them.
TEST(VariantBuffer, HelperRecognisesBuffersInValues)
{
    const var b = makeBuffer({ 1.0f });
    EXPECT_TRUE(b.isObject());
    EXPECT_TRUE(VariantBufferHelpers::isBuffer(b));
    EXPECT_NE(VariantBufferHelpers::getBuffer(b), nullptr);

    for (const var& other : { var(), var(3.0), var("Buffer"), var(new juce::DynamicObject()), var(juce::Array<var>{ 1, 2 }),
                              var(new VariantBuffer::Factory()) })
    {
        EXPECT_FALSE(VariantBufferHelpers::isBuffer(other)) << other.toString();
        EXPECT_EQ(VariantBufferHelpers::getBuffer(other), nullptr);
    }
}

// The property set keeps insertion order, so the index shows when a method was registered. Adding,
// removing or moving a method means changing this table and the count; the size is asserted first
// so that the loop stays in range.
TEST(VariantBuffer, MethodsAreRegisteredInOrder)
{
    VariantBuffer b(1);
    const char* expected[] = { "normalise", "toCharString", "detectPitch", "indexOfPeak", "toBase64",
                               "fromBase64", "getMagnitude", "getRMSLevel", "trim", "getPeakRange" };
    auto& props = b.getProperties();
    ASSERT_EQ(props.size(), 10);

    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(props.getName(i).toString(), expected[i]);
        EXPECT_TRUE(props.getValueAt(i).isMethod());
    }
}

TEST(VariantBuffer, CheckedAccessReportsTheDebugText)
{
    const var v = makeBuffer({ 0.5f, -1.0f, 0.25f, 0.0f });
    auto& b = buf(v);
    // The squares are 0.25, 1, 0.0625 and 0; their mean is 0.328125 and its root 0.573. Max is a
    // magnitude, taken here from the sample -1.
    const juce::String debug = "Buffer (size: 4), Max: 1.000, RMS: 0.573";
    EXPECT_EQ(b.toDebugString(), debug);

    // Index 4 is the first past the end and -1 the last before the start. Each message puts the
    // buffer's debug text before the error, and its wording tells reads, writes and references
    // apart.
    struct Case { std::function<void()> f; juce::String message; };
    const Case cases[] = {
        { [&] { b.getSampleChecked(4); }, debug + " Error: Invalid get sample index: 4" },
        { [&] { b.getSampleChecked(-1); }, debug + " Error: Invalid get sample index: -1" },
        { [&] { b.setSampleChecked(4, 1.0f); }, debug + " Error: Invalid set sample index: 4" },
        { [&] { b.setSampleChecked(-1, 1.0f); }, debug + " Error: Invalid set sample index: -1" },
        { [&] { b.sampleReference(4); }, debug + " Error: Invalid sample index: 4" },
        { [&] { b.sampleReference(-7); }, debug + " Error: Invalid sample index: -7" },
    };

    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.f), c.message);

    EXPECT_EQ(b.getSampleChecked(1), -1.0f);
    // sampleReference hands out the stored sample itself, so the assignment changes the buffer
    // directly.
    b.sampleReference(3) = 2.0f;
    EXPECT_EQ(b.getSampleChecked(3), 2.0f);
}

TEST(VariantBuffer, StoredValuesAreSanitized)
{
    const var v = makeBuffer({ 1.0f, 1.0f, 1.0f, 1.0f, 1.0f });
    auto& b = buf(v);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), 1e-40f, std::numeric_limits<float>::infinity(), -0.0f };

    for (int i = 0; i < 4; ++i)
    {
        b.setSampleChecked(i, bad[i]);
        EXPECT_EQ(b.getSampleChecked(i), 0.0f) << i;
        // -0.0f == 0.0f is true, so the comparison above can't tell them apart. The sign bit shows
        // that negative zero was stored as plain zero.
        EXPECT_FALSE(std::signbit(b.getSampleChecked(i))) << i;
    }

    // Ordinary values outside [-1, 1] are kept as they are; storing cleans but does not clamp.
    b.setSampleChecked(4, -3.5f);
    EXPECT_EQ(b.getSampleChecked(4), -3.5f);
}

TEST(VariantBuffer, OperatorsWithNumbers)
{
    struct Case { Op op; var number; std::vector<float> expected; };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { Op::add, 1.5, { 2.5f, -0.5f, 1.5f } },
        { Op::add, nan, { 1.0f, -2.0f, 0.0f } },   // NaN counts as 0
        { Op::add, 1e-40, { 1.0f, -2.0f, 0.0f } }, // so do subnormals
        { Op::add, 1e300, { 1.0f, -2.0f, 0.0f } }, // and what overflows a float
        { Op::subtract, 0.5, { 0.5f, -2.5f, -0.5f } },
        { Op::multiply, 3, { 3.0f, -6.0f, 0.0f } },
        { Op::multiply, 1, { 1.0f, -2.0f, 0.0f } },
        { Op::multiply, 0, { 0.0f, 0.0f, 0.0f } },
        { Op::multiply, nan, { 0.0f, 0.0f, 0.0f } },
        { Op::copyIn, 0.25, { 0.25f, 0.25f, 0.25f } },
        { Op::copyIn, nan, { 0.0f, 0.0f, 0.0f } },
        { Op::copyOut, 5, { 1.0f, -2.0f, 0.0f } }, // nothing to copy into
    };

    // Operators work in place, hence a new buffer for each row. Adding 1.5 to {1, -2, 0}, for
    // example, gives {2.5, -0.5, 1.5}.
    for (const auto& c : cases)
    {
        const var b = makeBuffer({ 1.0f, -2.0f, 0.0f });
        // The result says whether the left side was a buffer, not whether samples changed: copyOut
        // into a number returns true and leaves the buffer alone.
        EXPECT_TRUE(VariantBufferHelpers::applyOperator(c.op, b, c.number));
        EXPECT_EQ(samples(b), c.expected) << (int) c.op << " " << c.number.toString();
    }

    // A silent buffer stays silent when multiplied; adding writes it.
    const var silent(new VariantBuffer(2));
    VariantBufferHelpers::applyOperator(Op::multiply, silent, 5);
    EXPECT_TRUE(buf(silent).isSilent());
    // This has to follow the multiplication, which needs zeros to work on: 0 * 5 stays 0, then 0 +
    // 1 gives 1 in both samples.
    VariantBufferHelpers::applyOperator(Op::add, silent, 1);
    EXPECT_FALSE(buf(silent).isSilent());
    EXPECT_EQ(samples(silent), (std::vector<float>{ 1.0f, 1.0f }));

    // Only a buffer on the left is handled.
    EXPECT_FALSE(VariantBufferHelpers::applyOperator(Op::add, var(2), silent));
}

// The left side's length decides how many samples are processed. The right side may be longer; its
// fourth sample, 9, takes no part.
TEST(VariantBuffer, OperatorsWithBuffers)
{
    struct Case { Op op; std::vector<float> left, right; };
    const Case cases[] = {
        { Op::add, { 1.0f, 2.0f, 3.0f }, { 2.0f, 3.0f, 4.0f } },
        { Op::subtract, { 1.0f, 2.0f, 3.0f }, { 2.0f, 3.0f, 4.0f } },
        { Op::multiply, { 1.0f, 2.0f, 3.0f }, { 2.0f, 3.0f, 4.0f } },
        { Op::copyIn, { 1.0f, 2.0f, 3.0f }, { 2.0f, 3.0f, 4.0f } },
        { Op::copyOut, { 1.0f, 2.0f, 3.0f }, { 2.0f, 3.0f, 4.0f } },
    };
    const std::vector<float> other = { 0.5f, -1.0f, 2.0f, 9.0f }; // one sample longer than the left side

    for (const auto& c : cases)
    {
        const var left = makeBuffer({ 1.0f, 2.0f, 3.0f });
        const var right = makeBuffer({ 0.5f, -1.0f, 2.0f, 9.0f });
        ASSERT_TRUE(VariantBufferHelpers::applyOperator(c.op, left, right));

        // For copyOut the direction is reversed: the right side becomes {1, 2, 3, 9} and the left
        // stays as it was. The other operators write to the left and must leave the right
        // unchanged; add gives {1.5, 1, 5}.
        std::vector<float> expectedLeft = { 1.0f, 2.0f, 3.0f }, expectedRight = other;

        for (size_t i = 0; i < 3; ++i)
        {
            switch (c.op)
            {
                case Op::add: expectedLeft[i] += other[i]; break;
                case Op::subtract: expectedLeft[i] -= other[i]; break;
                case Op::multiply: expectedLeft[i] *= other[i]; break;
                case Op::copyIn: expectedLeft[i] = other[i]; break;
                case Op::copyOut: expectedRight[i] = expectedLeft[i]; break;
            }
        }

        EXPECT_EQ(samples(left), expectedLeft) << (int) c.op;
        EXPECT_EQ(samples(right), expectedRight) << (int) c.op;
    }
}

// Here the left side has 4 samples and the right 2, so each operator would run past the end of the
// right one. Copying out reports a destination because there the right side is the one written.
TEST(VariantBuffer, OperatorErrorsNameTheSizes)
{
    struct Case { Op op; juce::String message; };
    const Case cases[] = {
        { Op::add, "second buffer too small: 4" },
        { Op::subtract, "second buffer too small: 4" },
        { Op::multiply, "second buffer too small: 2" }, // names the other buffer's size
        { Op::copyIn, "second buffer too small: 4" },
        { Op::copyOut, "destination buffer too small: 4" },
    };

    for (const auto& c : cases)
    {
        const var big = makeBuffer({ 1.0f, 2.0f, 3.0f, 4.0f });
        const var small = makeBuffer({ 7.0f, 8.0f });
        EXPECT_EQ(errorOf([&] { VariantBufferHelpers::applyOperator(c.op, big, small); }), c.message);
        // Both sides must be unchanged, which means that the sizes are compared before the first
        // write. A check made during the loop would leave two samples already altered.
        EXPECT_EQ(samples(big), (std::vector<float>{ 1.0f, 2.0f, 3.0f, 4.0f }));
        EXPECT_EQ(samples(small), (std::vector<float>{ 7.0f, 8.0f }));
    }
}

TEST(VariantBuffer, CopiesCleanTheWrittenBuffer)
{
    // Wrapping an array sets sample values without going through setSampleChecked, which would
    // store three of these as 0.
    float dirty[4] = { std::numeric_limits<float>::quiet_NaN(), 1e-40f, 2.0f, std::numeric_limits<float>::infinity() };
    const var source(new VariantBuffer(dirty, 4));

    const var target = makeBuffer({ 1.0f, 1.0f, 1.0f });
    // Three samples are copied, one for each sample of the target. NaN and 1e-40 arrive as 0, the
    // 2 arrives unchanged, and the infinity lies past the copied range.
    VariantBufferHelpers::applyOperator(Op::copyIn, target, source);
    EXPECT_EQ(samples(target), (std::vector<float>{ 0.0f, 0.0f, 2.0f }));

    // Copying out cleans the whole destination, beyond the copied part too.
    const var shortSource = makeBuffer({ 5.0f });
    VariantBufferHelpers::applyOperator(Op::copyOut, shortSource, source);
    // The buffer wraps dirty, so the array shows the result directly. The single copied sample
    // replaces the NaN; 1e-40 at index 1 and infinity at index 3 were not overwritten, yet become
    // 0.
    EXPECT_EQ(dirty[0], 5.0f);
    EXPECT_EQ(dirty[1], 0.0f);
    EXPECT_EQ(dirty[2], 2.0f);
    EXPECT_EQ(dirty[3], 0.0f);
}

TEST(VariantBuffer, Normalise)
{
    // The peak 0.5 is brought to 1, a gain of 2, so -0.25 becomes -0.5. Passing -6 gives the same
    // samples: the argument has no influence on the level.
    for (const auto& args : { juce::Array<var>{}, juce::Array<var>{ -6 } })
    {
        const var b = makeBuffer({ 0.5f, -0.25f });
        EXPECT_EQ(b.invoke("normalise", args.begin(), args.size()), var(0));
        EXPECT_EQ(samples(b), (std::vector<float>{ 1.0f, -0.5f }));
    }

    const var silent(new VariantBuffer(3));
    // A silent buffer has peak 0, and 1 / 0 is no usable gain. The samples must stay 0 instead of
    // turning into NaN.
    call(silent, "normalise");
    EXPECT_TRUE(buf(silent).isSilent());
    EXPECT_EQ(samples(silent), (std::vector<float>{ 0.0f, 0.0f, 0.0f }));
}

// Each block of samples becomes two characters, a coarse and a fine digit in base 84. The block is
// represented by its sample of largest magnitude, scaled to the given range and clamped. The first
// argument asks for a number of blocks, the second gives the range as [low, high].
TEST(VariantBuffer, ToCharString)
{
    struct Case { std::vector<float> values; juce::Array<var> args; juce::String expected; };
    const Case cases[] = {
        { { 0.0f, 1.0f }, {}, "((}(" },                            // 1.0 is digit 84, skipping the backslash
        { { 0.0f, 1.0f }, { 10 }, "((}(" },                        // more characters than samples
        { { 0.0f, 1.0f }, { 0 }, "}(" },                            // one block; its maximum wins
        { { 0.0f }, { 1, juce::Array<var>{ -1.0, 1.0 } }, "R(" },   // middle of [-1, 1] is digit 42
        { { 2.0f, -3.0f }, { 1, juce::Array<var>{ -1.0, 1.0 } }, "((" }, // minimum has the larger magnitude, clamped
        { { 0.3f }, { 1, juce::Array<var>{ 0.5, 0.5 } }, "((" },    // empty range
    };

    for (const auto& c : cases)
    {
        const var b(new VariantBuffer((int) c.values.size()));

        for (size_t i = 0; i < c.values.size(); ++i)
            buf(b).setSampleChecked((int) i, c.values[i]);

        const auto text = b.invoke("toCharString", c.args.begin(), c.args.size()).toString();

        EXPECT_EQ(text, c.expected);
    }

    // Digits by hand for single values: c = v * 84, first char 40 + int(c), second 40 + int(84 * frac(c)).
    auto pairFor = [](double c) {
        // Digit 51 is character 91. Digit 52 would be 92, the backslash, so from there on each
        // digit moves up by one, and digit 84 ends at 125, the closing brace.
        auto ch = [](int d) { return (juce::juce_wchar) (40 + d >= 92 ? 41 + d : 40 + d); };
        const auto whole = std::floor(c);
        return juce::String::charToString(ch((int) whole)) + juce::String::charToString(ch((int) (84.0 * (c - whole))));
    };

    // For 0.6, c is 50.4: digit 50 is Z, and 84 * 0.4 = 33.6 gives digit 33, which is I. For 0.999
    // the first digit is 83, in the part shifted past the backslash.
    for (float v : { 0.5f, 0.25f, 0.6f, 0.999f, 0.55f })
    {
        const var b(new VariantBuffer(1));
        buf(b).setSampleChecked(0, v);
        const auto text = call(b, "toCharString").toString();
        EXPECT_EQ(text, pairFor((double) v * 84.0)) << v;
        EXPECT_FALSE(text.containsChar('\\')) << v;
    }

    // Remainder blocks: 5 samples in 2 characters gives blocks of 2, 2 and 1.
    const var five = makeBuffer({ 0.1f, 0.2f, 0.3f, 0.4f, 0.5f });
    // 5 / 2 gives blocks of 2, and the sample left over forms a third block instead of being
    // dropped. The result has three pairs although two were asked for, built from the peaks 0.2,
    // 0.4 and 0.5.
    EXPECT_EQ(call(five, "toCharString", { 2 }).toString(), pairFor(0.2f * 84.0) + pairFor(0.4f * 84.0) + pairFor(0.5f * 84.0));
}

// The optional arguments are start and count. The count is limited to the buffer's size, then the
// start to what still leaves room for that count, so the count takes precedence over the start.
TEST(VariantBuffer, RangeMethods)
{
    const var b = makeBuffer({ 0.2f, -0.9f, 0.9f, 0.1f });

    EXPECT_EQ((int) call(b, "indexOfPeak"), 1); // the first of two equal magnitudes
    EXPECT_EQ((int) call(b, "indexOfPeak", { 2 }), 1); // the default count is the length, so start falls back to 0
    // The index is relative to the whole buffer, not to the start of the range. For an empty range
    // it is -1, as index 0 would name a real sample.
    EXPECT_EQ((int) call(b, "indexOfPeak", { 2, 2 }), 2);
    EXPECT_EQ((int) call(b, "indexOfPeak", { 3, 1 }), 3);
    EXPECT_EQ((int) call(b, "indexOfPeak", { 0, 0 }), -1);

    // The magnitude ignores the sign, while the peak range is the signed minimum and maximum. It
    // is not widened to include 0: the single sample 0.1 gives {0.1, 0.1}.
    struct Case { juce::Array<var> args; float magnitude; float rms; std::vector<float> peakRange; };
    const Case cases[] = {
        { {}, 0.9f, std::sqrt((0.04f + 0.81f + 0.81f + 0.01f) / 4.0f), { -0.9f, 0.9f } },
        { { 2 }, 0.9f, std::sqrt((0.04f + 0.81f + 0.81f + 0.01f) / 4.0f), { -0.9f, 0.9f } },
        { { 3, 1 }, 0.1f, 0.1f, { 0.1f, 0.1f } },
        { { 10, 2 }, 0.9f, std::sqrt((0.81f + 0.01f) / 2.0f), { 0.1f, 0.9f } }, // start pulled back to fit
        { { -5, 2 }, 0.9f, std::sqrt((0.04f + 0.81f) / 2.0f), { -0.9f, 0.2f } }, // negative start is 0
        { { 0, 100 }, 0.9f, std::sqrt((0.04f + 0.81f + 0.81f + 0.01f) / 4.0f), { -0.9f, 0.9f } },
        { { 1, -3 }, 0.0f, 0.0f, { 0.0f, 0.0f } }, // negative count is empty
    };

    for (const auto& c : cases)
    {
        // The RMS is rounded during computation, so it is compared with a tolerance of a few float
        // steps. The peak range returns stored samples and is compared exactly.
        EXPECT_FLOAT_EQ((float) b.invoke("getMagnitude", c.args.begin(), c.args.size()), c.magnitude);
        EXPECT_FLOAT_EQ((float) b.invoke("getRMSLevel", c.args.begin(), c.args.size()), c.rms);
        EXPECT_EQ(asFloats(b.invoke("getPeakRange", c.args.begin(), c.args.size())), c.peakRange);
    }

    const var silent(new VariantBuffer(8));
    EXPECT_EQ(asFloats(call(silent, "getPeakRange")), (std::vector<float>{ 0.0f, 0.0f }));
    EXPECT_EQ((float) call(silent, "getMagnitude"), 0.0f);
    EXPECT_EQ((float) call(var(new VariantBuffer(0)), "getMagnitude"), 0.0f);
}

// The arguments are the numbers of samples to drop at the start and at the end, with negative
// numbers counting as 0. For { 1, 10 } the start takes 1 of 4, the end is limited to the remaining
// 3, and nothing is left.
TEST(VariantBuffer, Trim)
{
    struct Case { juce::Array<var> args; std::vector<float> expected; };
    const Case cases[] = {
        { { 1, 1 }, { 2.0f, 3.0f } },
        { {}, { 1.0f, 2.0f, 3.0f, 4.0f } },
        { { 2 }, { 3.0f, 4.0f } },
        { { 10 }, { 4.0f } },      // start is at most size - 1
        { { 1, 10 }, {} },         // end takes the rest
        { { -1, -1 }, { 1.0f, 2.0f, 3.0f, 4.0f } },
    };

    for (const auto& c : cases)
    {
        const var b = makeBuffer({ 1.0f, 2.0f, 3.0f, 4.0f });
        const var t = b.invoke("trim", c.args.begin(), c.args.size());
        ASSERT_TRUE(VariantBufferHelpers::isBuffer(t));
        // The result must be a different object even when no sample is dropped.
        EXPECT_NE(t.getObject(), b.getObject());
        EXPECT_EQ(samples(t), c.expected);
    }

    const var empty(new VariantBuffer(0));
    // The start limit of size - 1 would be -1 here, so an empty buffer needs care: the result must
    // be empty, not of negative size.
    EXPECT_EQ(buf(call(empty, "trim", { 1, 1 })).getSize(), 0);
}

// The text is the word Buffer followed by the byte count, a dot and the payload. Three floats take
// 12 bytes, hence the expected beginning.
TEST(VariantBuffer, Base64RoundTrip)
{
    const var b = makeBuffer({ 1.0f, -0.5f, 0.125f });
    const auto text = call(b, "toBase64").toString();
    EXPECT_TRUE(text.startsWith("Buffer12."));

    // Starting from size 0 shows that reading the text also sets the size.
    const var copy(new VariantBuffer(0));
    EXPECT_EQ(call(copy, "fromBase64", { text }), var(true));
    EXPECT_EQ(samples(copy), samples(b));

    // Samples are little-endian floats in JUCE's size-prefixed base-64.
    juce::MemoryBlock mb;
    ASSERT_TRUE(mb.fromBase64Encoding(text.substring(6)));
    ASSERT_EQ(mb.getSize(), 12u);
    // 0x3F800000 is the IEEE 754 pattern of 1.0f, the first sample.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(mb.getData()), 0x3F800000u);

    // The first six characters are dropped, not compared.
    const var other(new VariantBuffer(3));
    EXPECT_EQ(call(other, "fromBase64", { "Xyzzy!" + text.substring(6) }), var(true));
    EXPECT_EQ(samples(other), samples(b));

    const var empty(new VariantBuffer(0));
    const auto emptyText = call(empty, "toBase64").toString();
    EXPECT_EQ(emptyText, "Buffer0.");
    // Zero bytes are valid content: the call succeeds and empties a buffer that held 3 samples. It
    // comes last because the checks above compare against those samples.
    EXPECT_EQ(call(b, "fromBase64", { emptyText }), var(true));
    EXPECT_EQ(buf(b).getSize(), 0);
}

// Unreadable text makes the call return false and leave the buffer alone. A character carries 6
// bits, so 8 bytes, or 64 bits, need 11 characters; 10 would carry 60.
TEST(VariantBuffer, Base64RefusesBadText)
{
    struct Case { juce::String text; var result; };
    const Case cases[] = {
        { "Buffer", false },
        { "", false },
        { "BufferAAAA", false },                 // no size prefix
        { "Buffer-1.A", false },                 // negative size
        { "Buffer-4.AAAAAAAA", false },
        { "Buffer+4.AAAAAAAA", false },          // not a plain decimal number
        { "Buffer 4.AAAAAAAA", false },
        { "Buffer8.AAAAAAAAA", false },          // 9 characters carry 6 bytes only
        { "Buffer8.AAAAAAAAAAA", true },         // 11 characters carry 8
    };

    for (const auto& c : cases)
    {
        const var b = makeBuffer({ 1.0f, 2.0f });
        EXPECT_EQ(call(b, "fromBase64", { c.text }), c.result) << c.text;

        // The accepted row replaces the samples, so the old ones are expected after a refusal
        // only.
        if (! (bool) c.result)
            EXPECT_EQ(samples(b), (std::vector<float>{ 1.0f, 2.0f })) << c.text;
    }

    const var b = makeBuffer({ 1.0f });
    // A missing argument is an error in the call and throws, unlike text that can't be read.
    EXPECT_EQ(errorOf([&] { call(b, "fromBase64"); }), "expected string");

    // A size above the limit is answered before the payload is looked at, whether or not the
    // text could carry it.
    for (const auto* text : { "Buffer176404.", "Buffer176404.AAAA", "Buffer2000000000.",
                              "Buffer99999999999999999999999.AAAA", "Xyzzy!176404.AAAAAAAA" })
    {
        const var c = makeBuffer({ 1.0f, 2.0f });
        // The longest number here exceeds 64 bits, so the size must not wrap round to a small
        // value that would pass the limit. The error has to come before the buffer is resized or
        // written.
        EXPECT_EQ(errorOf([&] { call(c, "fromBase64", { juce::String(text) }); }), "Too big") << text;
        EXPECT_EQ(samples(c), (std::vector<float>{ 1.0f, 2.0f })) << text;
    }

    // A genuine block one byte over the limit.
    juce::MemoryBlock tooBig((size_t) VariantBuffer::maxBase64Bytes + 1, true);
    EXPECT_EQ(errorOf([&] { call(b, "fromBase64", { "Buffer" + tooBig.toBase64Encoding() }); }), "Too big");

    // At the limit: 176403 bytes give 44100 samples.
    juce::MemoryBlock atLimit((size_t) VariantBuffer::maxBase64Bytes, true);
    // 176403 / 4 is 44100.75: the last three bytes don't fill a float and are dropped.
    EXPECT_EQ(call(b, "fromBase64", { "Buffer" + atLimit.toBase64Encoding() }), var(true));
    EXPECT_EQ(buf(b).getSize(), 44100);
}

namespace
{
/** Text as JUCE keeps outside bytes: each character of plain in the overlong two-byte UTF-8
    form (0xc1 0xa7 for "g"), which reads as the same character but takes twice the bytes. */
juce::String overlong(const juce::String& plain)
{
    juce::MemoryBlock bytes;

    for (auto p = plain.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = (juce::uint8) *p;
        // The top two bits go into the first byte and the low six into the second. The digit 4,
        // 0x34, becomes 0xc0 0xb4, and B, 0x42, becomes 0xc1 0x82. This holds for plain ASCII,
        // which the narrowing to one byte relies on.
        const juce::uint8 pair[] = { (juce::uint8) (0xc0 | (c >> 6)), (juce::uint8) (0x80 | (c & 0x3f)) };
        bytes.append(pair, 2);
    }

    // The block has no terminating zero, so the length is passed explicitly.
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), (int) bytes.getSize());
}
} // namespace

// A buffer's text made of outside bytes may hold overlong UTF-8 sequences. The six characters
// before the size and the payload read as the characters they stand for, as JUCE's decoder reads
// them; the size must be plain digits, as JUCE reads it byte by byte.
TEST(VariantBuffer, Base64TextWithOverlongSequencesReadsAsJuceReadsItsCharacters)
{
    juce::MemoryBlock block(4000, true);

    // The factor 37 is odd, so the bytes run through 256 different values before repeating, which
    // gives the payload varied characters.
    for (size_t i = 0; i < block.getSize(); ++i)
        static_cast<juce::uint8*>(block.getData())[i] = (juce::uint8) (i * 37 + 11);

    const auto payload = block.toBase64Encoding();
    // Here the dot stays with the size, "4000.", and is left out of the data, so joining the two
    // gives the payload back and either part can be made overlong separately.
    const auto size = payload.upToFirstOccurrenceOf(".", true, false);
    const auto data = payload.fromFirstOccurrenceOf(".", false, false);

    struct Case
    {
        const char* name;
        juce::String text;
        bool read;
    };

    const Case cases[] = {
        { "no buffer text", overlong("gggggggggggggggg"), false },
        { "the first six characters", overlong("Buffer") + payload, true },
        { "the payload", "Buffer" + size + overlong(data), true },
        { "the size", "Buffer" + overlong(size) + data, false },
    };

    // Reads the plain text once as the reference for the accepted rows: 4000 bytes make 1000
    // samples. Comparing with == works because a NaN pattern among the bytes is stored as 0.
    const var plain = makeBuffer({});
    ASSERT_EQ(call(plain, "fromBase64", { "Buffer" + payload }), var(true));
    ASSERT_EQ(buf(plain).getSize(), 1000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Checks the input itself: strlen counts bytes and length counts characters. An overlong
        // "4000." has 5 characters in 10 bytes; had the string been normalised, the row would test
        // plain text.
        ASSERT_GT(std::strlen(c.text.toRawUTF8()), (size_t) c.text.length()) << "the overlong bytes are kept";

        const var b = makeBuffer({ 1.0f, 2.0f });
        EXPECT_EQ(call(b, "fromBase64", { c.text }), var(c.read));
        const std::vector<float> kept { 1.0f, 2.0f };
        EXPECT_EQ(samples(b), c.read ? samples(plain) : kept);
    }
}

TEST(VariantBuffer, Base64SamplesAreSanitized)
{
    // The bytes are put together by hand because storing these values through setSampleChecked
    // would already have turned the first two into 0.
    juce::MemoryBlock mb;
    const uint32_t bits[] = { 0x7FC00000u /* NaN */, 0x00000001u /* subnormal */, 0x40000000u /* 2 */ };

    for (auto b : bits)
    {
        // The text holds little-endian floats, so the bytes are swapped on a big-endian host.
        const auto le = juce::ByteOrder::swapIfBigEndian(b);
        mb.append(&le, sizeof(le));
    }

    const var v(new VariantBuffer(0));
    EXPECT_EQ(call(v, "fromBase64", { "Buffer" + mb.toBase64Encoding() }), var(true));
    EXPECT_EQ(samples(v), (std::vector<float>{ 0.0f, 0.0f, 2.0f }));
}

// The arguments are the sample rate, then an optional start and count. One period of 440 Hz at
// 44100 Hz is about 100 samples, so even the 4096 sample range holds some 40 periods. The
// tolerances are about one percent.
TEST(VariantBuffer, DetectPitch)
{
    const var b(new VariantBuffer(8192));

    for (int i = 0; i < 8192; ++i)
        buf(b).setSampleChecked(i, 0.7f * (float) std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / 44100.0));

    EXPECT_NEAR((double) call(b, "detectPitch", { 44100.0 }), 440.0, 4.4);
    EXPECT_NEAR((double) call(b, "detectPitch", { 44100.0, 2000, 4096 }), 440.0, 4.4);
    // The same samples played at 48 kHz sound higher.
    EXPECT_NEAR((double) call(b, "detectPitch", { 48000.0 }), 440.0 * 48000.0 / 44100.0, 4.8);

    EXPECT_EQ(errorOf([&] { call(b, "detectPitch"); }), "samplerate expected as first argument");
    EXPECT_EQ(errorOf([&] { call(b, "detectPitch", { 0 }); }), "samplerate expected as first argument");

    // The fixed seed yields the same noise on each run, so the verdict of no pitch is repeatable.
    // nextFloat gives [0, 1), which is stretched to [-1, 1).
    juce::Random r(3);

    for (int i = 0; i < 8192; ++i)
        buf(b).setSampleChecked(i, r.nextFloat() * 2.0f - 1.0f);

    EXPECT_EQ((double) call(b, "detectPitch", { 44100.0 }), -1.0);

    const var silence(new VariantBuffer(8192));
    EXPECT_EQ((double) call(silence, "detectPitch", { 44100.0 }), -1.0);
    // The value for no pitch is scaled with the sample rate like any other result: -1 * 48000 /
    // 44100 is about -1.088. It equals -1 at 44100 Hz, but is negative at both rates.
    EXPECT_DOUBLE_EQ((double) call(silence, "detectPitch", { 48000.0 }), -48000.0 / 44100.0);
    EXPECT_EQ((double) call(var(new VariantBuffer(0)), "detectPitch", { 44100.0, -5, -5 }), -1.0);
}

TEST(VariantBuffer, MethodsOnOtherValuesGiveEmptyResults)
{
    VariantBuffer b(4);
    const var notABuffer(new juce::DynamicObject());
    const var arg(1);

    struct Case { const char* method; var expected; };
    const Case cases[] = {
        { "normalise", 0 }, { "toCharString", var() }, { "detectPitch", 0 }, { "indexOfPeak", 0 },
        { "toBase64", var() }, { "fromBase64", var() }, { "getMagnitude", 0 }, { "getRMSLevel", 0 },
        { "trim", var() },
    };

    for (const auto& c : cases)
    {
        const auto method = b.getProperty(c.method);
        ASSERT_TRUE(method.isMethod()) << c.method;
        // Calls the function with a foreign object as its this value. The method comes from b, but
        // has to look for its buffer in the arguments, find none and return the empty result.
        const auto result = method.getNativeFunction()(var::NativeFunctionArgs(notABuffer, &arg, 1));
        // Plain comparison of vars converts between types, so 0 would equal false. The strict form
        // also checks the type.
        EXPECT_TRUE(result.equalsWithSameType(c.expected)) << c.method;
    }

    // Kept out of the table because its empty result is an array, which is compared by content.
    const auto range = b.getProperty("getPeakRange").getNativeFunction()(var::NativeFunctionArgs(notABuffer, nullptr, 0));
    EXPECT_EQ(asFloats(range), (std::vector<float>{ 0.0f, 0.0f }));
}

TEST(VariantBuffer, CloneOwnsACopy)
{
    const var b = makeBuffer({ 1.0f, 2.0f });
    const var c = b.clone();
    ASSERT_TRUE(VariantBufferHelpers::isBuffer(c));
    EXPECT_NE(c.getObject(), b.getObject());
    // If the clone shared the sample memory, this 5 would appear in b as well.
    buf(c).setSampleChecked(0, 5.0f);
    EXPECT_EQ(samples(b), (std::vector<float>{ 1.0f, 2.0f }));
    EXPECT_EQ(samples(c), (std::vector<float>{ 5.0f, 2.0f }));
}
