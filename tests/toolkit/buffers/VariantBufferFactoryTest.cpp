/*
 * Drives the buffer factory the way a script would, by invoking its methods by name with variant
 * arguments. "create" gives buffers with samples of their own, while "referTo" gives views from a
 * fixed pool that read and write another buffer's samples. The tests cover argument handling, the
 * errors thrown as strings, the clipping of views, the reuse of pooled views and what a view shows
 * after its source changes size. Ramp buffers make the source index of a sample readable from its
 * value.
 */
#include <gtest/gtest.h>

#include "toolkit/buffers/VariantBuffer.h"

#include <functional>
#include <vector>

using juce::var;
using juce::VariantBuffer;
using mivo::VariantBufferHelpers;

namespace
{
var call(const var& object, const char* method, std::initializer_list<var> args = {})
{
    // Holds the arguments for the length of the call, as invoke() takes just a pointer and a
    // count.
    juce::Array<var> a(args);
    return object.invoke(juce::Identifier(method), a.begin(), a.size());
}

// Errors arrive as a thrown juce::String, so its text is the result; an exception of another type
// passes through and fails the test.
juce::String errorOf(const std::function<void()>& f)
{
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

// The reference does not keep the buffer alive: some var must still hold it while the result is
// used.
VariantBuffer& buf(const var& v)
{
    auto* b = VariantBufferHelpers::getBuffer(v);
    EXPECT_NE(b, nullptr);
    return *b;
}

std::vector<float> samples(const var& v)
{
    const auto& b = buf(v);
    return std::vector<float>(b.getReadPointer(), b.getReadPointer() + b.getSize());
}

var makeRamp(int size)
{
    var v(new VariantBuffer(size));

    // Sample i holds i + 1, so makeRamp(4) is 1, 2, 3, 4 and no sample looks like a cleared one.
    for (int i = 0; i < size; ++i)
        buf(v).setSampleChecked(i, (float) (i + 1));

    return v;
}

// GoogleTest builds the fixture anew for each test, so every test starts with an unused pool.
struct FactoryTest : public ::testing::Test
{
    var factory { new VariantBuffer::Factory() };
};
} // namespace

TEST_F(FactoryTest, CreateMakesFreshBuffers)
{
    const auto b = call(factory, "create", { 5 });
    ASSERT_TRUE(VariantBufferHelpers::isBuffer(b));
    EXPECT_EQ(samples(b), std::vector<float>(5, 0.0f));
    EXPECT_NE(call(factory, "create", { 5 }).getObject(), b.getObject());

    struct Case { juce::Array<var> args; int size; };
    // Only a single argument sets the size: none or two give 0. A negative size also gives 0, 2.9
    // is cut to 2 and the text "7" is read as a number.
    const Case cases[] = { { {}, 0 }, { { 3, 4 }, 0 }, { { -2 }, 0 }, { { 2.9 }, 2 }, { { "7" }, 7 } };

    for (const auto& c : cases)
        EXPECT_EQ(buf(factory.invoke("create", c.args.begin(), c.args.size())).getSize(), c.size);

    auto* f = dynamic_cast<VariantBuffer::Factory*>(factory.getDynamicObject());
    EXPECT_EQ(f->getNumPooledBuffersInUse(), 0); // create never takes from the pool
}

TEST_F(FactoryTest, MethodsNeedTheFactoryAsThis)
{
    const var notAFactory(new juce::DynamicObject());
    auto* f = factory.getDynamicObject();
    const var arg = makeRamp(2);

    for (const char* method : { "create", "referTo" })
    {
        // Taken out as a bare function so that it can be called with a foreign "this", which
        // invoke() on the factory would not allow.
        const auto fn = f->getProperty(method).getNativeFunction();
        EXPECT_EQ(errorOf([&] { fn(var::NativeFunctionArgs(notAFactory, &arg, 1)); }), "Factory Object is wrong") << method;
        EXPECT_EQ(errorOf([&] { fn(var::NativeFunctionArgs(arg, &arg, 1)); }), "Factory Object is wrong") << method;
    }
}

TEST_F(FactoryTest, ReferToNeedsABuffer)
{
    for (const auto& args : { juce::Array<var>{}, juce::Array<var>{ 4 }, juce::Array<var>{ var(new juce::DynamicObject()) } })
        EXPECT_EQ(errorOf([&] { factory.invoke("referTo", args.begin(), args.size()); }), "Referenced object is not a buffer");
}

TEST_F(FactoryTest, ViewsShareSamplesAndStayInsideTheOtherBuffer)
{
    struct Case { juce::Array<var> extraArgs; std::vector<float> expected; };
    const Case cases[] = {
        { {}, { 1, 2, 3, 4 } },
        { { 1 }, { 2, 3, 4 } },          // from offset on, never past the end
        { { 3, 10 }, { 4 } },            // too long a request is cut at the end
        { { 1, 2 }, { 2, 3 } },
        { { 1, -1 }, { 2, 3, 4 } },      // -1: the rest of the other buffer
        { { 10 }, {} },                  // an offset past the end gives an empty view
        { { -3, 2 }, { 1, 2 } },         // a negative offset counts as 0
    };

    for (const auto& c : cases)
    {
        const auto original = makeRamp(4);
        juce::Array<var> args { original };
        args.addArray(c.extraArgs);

        const auto view = factory.invoke("referTo", args.begin(), args.size());
        ASSERT_TRUE(VariantBufferHelpers::isBuffer(view));
        EXPECT_EQ(samples(view), c.expected);
        // The view points at the very buffer it was given, not at a copy.
        EXPECT_EQ(buf(view).getReferencedBuffer(), &buf(original));

        if (! c.expected.empty())
        {
            // Ramp values are index + 1: the view's first sample sits at index front - 1.
            buf(view).setSampleChecked(0, 9.0f);
            EXPECT_EQ(buf(original).getSampleChecked((int) c.expected.front() - 1), 9.0f);
        }

        // The expected size is the first index past the end; for an empty view that is already 0.
        EXPECT_TRUE(errorOf([&] { buf(view).getSampleChecked((int) c.expected.size()); }).contains("Invalid get sample index"));
    }
}

TEST_F(FactoryTest, ViewMarksTheOtherBufferAsWritten)
{
    const var silent(new VariantBuffer(4));
    EXPECT_TRUE(buf(silent).isSilent());
    const auto view = call(factory, "referTo", { silent });
    // Cleared by handing out the view, before a sample has changed, since later writes through the
    // view could make the flag wrong.
    EXPECT_FALSE(buf(silent).isSilent());

    juce::ignoreUnused(call(view, "fromBase64", { call(makeRamp(4), "toBase64") }));
    EXPECT_EQ(samples(silent), (std::vector<float>{ 1, 2, 3, 4 })); // same shape: written through the view
}

TEST_F(FactoryTest, PoolHoldsSixtyFourViews)
{
    const auto original = makeRamp(8);
    juce::Array<var> held;

    // Each var in held keeps its view in use, so the loop empties the pool. Offsets 0 to 7 with
    // length 1 stay inside the 8 samples.
    for (int i = 0; i < VariantBuffer::Factory::poolSize; ++i)
        held.add(call(factory, "referTo", { original, i % 8, 1 }));

    EXPECT_EQ(errorOf([&] { call(factory, "referTo", { original }); }), "Buffer stack size reached!");

    // Dropping one view frees its pooled buffer for the next request.
    auto* dropped = held[10].getObject();
    // The pointer taken above owns nothing, so this removes the last reference; it is used
    // afterwards for comparing addresses only.
    held.remove(10);
    const auto again = call(factory, "referTo", { original, 5 });
    EXPECT_EQ(again.getObject(), dropped);
    EXPECT_EQ(samples(again), (std::vector<float>{ 6, 7, 8 }));

    // Views of views are fine; the chain keeps the original alive.
    held.clear();
    var chained = call(factory, "referTo", { original, 2 });
    // The first view shows 3 to 8; one further on with length 2 gives 4 and 5. The new view now
    // keeps the first one in place of the variable.
    chained = call(factory, "referTo", { chained, 1, 2 });
    EXPECT_EQ(samples(chained), (std::vector<float>{ 4, 5 }));
}

TEST_F(FactoryTest, ViewFollowsAResizedOtherBuffer)
{
    const auto original = makeRamp(8);
    const auto view = call(factory, "referTo", { original, 4 });
    EXPECT_EQ(buf(view).getSize(), 4);

    // The other buffer shrinks to 5 samples; the view may only see what is left after its offset.
    const auto shorter = call(makeRamp(5), "toBase64");
    EXPECT_EQ(call(original, "fromBase64", { shorter }), var(true));
    // Five samples less the offset of 4 leave one.
    EXPECT_EQ(samples(view), (std::vector<float>{ 5 }));

    EXPECT_EQ(call(original, "fromBase64", { "Buffer0." }), var(true));
    EXPECT_EQ(buf(view).getSize(), 0);
    // With nothing left to see, reading, converting and calculating must still work on the view.
    EXPECT_EQ((float) call(view, "getMagnitude"), 0.0f);
    EXPECT_EQ(call(view, "toCharString").toString(), "");
    EXPECT_TRUE(mivo::VariantBufferHelpers::applyOperator(mivo::VariantBufferHelpers::Operator::add, view, 1.0));

    // Grown again, the view sees up to its own requested length.
    EXPECT_EQ(call(original, "fromBase64", { call(makeRamp(20), "toBase64") }), var(true));
    // Sixteen samples now follow the offset, but the view keeps to the 4 it had when it was made.
    EXPECT_EQ(samples(view), (std::vector<float>{ 5, 6, 7, 8 }));
}

TEST(VariantBufferViews, ABufferNeverLooksAtItself)
{
    VariantBuffer::Ptr a = new VariantBuffer(4);
    a->setSampleChecked(0, 1.0f);
    VariantBuffer::Ptr b = new VariantBuffer(0);
    b->referToBuffer(a);

    // Both calls would close a circle, directly or by way of b, in which no buffer owns the
    // samples.
    a->referToBuffer(a);
    a->referToBuffer(b); // b looks at a: refused, a keeps its samples
    EXPECT_EQ(a->getReferencedBuffer(), nullptr);
    EXPECT_EQ(a->getSampleChecked(0), 1.0f);
    EXPECT_EQ(b->getSampleChecked(0), 1.0f);

    // Detaching gives b no copy of what it saw: it is left empty.
    b->referToBuffer(nullptr);
    EXPECT_EQ(b->getSize(), 0);
    EXPECT_EQ(b->getReferencedBuffer(), nullptr);
}
