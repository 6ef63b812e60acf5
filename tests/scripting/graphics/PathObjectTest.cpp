/*
 * Tests path objects along three routes: script code run in an engine, direct calls on PathObject
 * and PathOperations, and child processes for input that could exhaust memory or time. A path is
 * mostly judged by its bounds, which are cheap to predict by hand and change when a shape is lost,
 * moved or scaled. The last test follows a path from script through the graphics object's draw
 * handler to the recorded fill action.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "scripting/graphics/CompressedText.h"
#include "scripting/graphics/GraphicsObject.h"
#include "scripting/graphics/PathObject.h"
#include "scripting/graphics/PathOperations.h"
#include "scripting/graphics/ScriptedDrawActions.h"
#include "scripting/interpreter/data/RootData.h"
#include "tests/common/HostileChild.h"

using namespace mivo;
using mivo::test::limitHostileChild;
using mivo::ScriptingObjects::GraphicsObject;
using mivo::ScriptingObjects::PathObject;

namespace
{
/** An engine with `p` and `q` bound to two path objects and `g` to a graphics object. */
struct PathRig
{
    PathRig()
    {
        engine.registerApiClass(p.get());
        engine.setRootProperty("p", juce::var(p.get()));
        engine.setRootProperty("q", juce::var(q.get()));
        engine.setRootProperty("g", juce::var(g.get()));
    }

    // Declares r, runs the code and returns r as JSON on a single line, so the code has to assign
    // r for the result to mean anything. The check is an EXPECT because gtest's fatal assertions
    // cannot be used in a function that returns a value.
    juce::String run(const juce::String& code)
    {
        const auto r = engine.execute("var r; " + code, true, "onInit");
        EXPECT_TRUE(r.wasOk()) << code << ": " << r.getErrorMessage();
        return juce::JSON::toString(engine.getRootObject()->getProperty("r"), true);
    }

    PathObject::Ptr p = new PathObject(nullptr);
    PathObject::Ptr q = new PathObject(nullptr);
    GraphicsObject::Ptr g = new GraphicsObject(nullptr, nullptr);
    // Declared last, so it is destroyed first, while the three pointers above still hold their
    // objects.
    MivoJavascriptEngine engine;
};
} // namespace

TEST(PathObject, RegistersItsFunctionsInOrder)
{
    // The table's order matters: functions are numbered separately for each argument count, so
    // moving an entry past another with the same count changes the expected numbers.
    const std::pair<const char*, int> functions[] = {
        { "loadFromData", 1 }, { "closeSubPath", 0 }, { "clear", 0 }, { "startNewSubPath", 2 }, { "lineTo", 2 },
        { "quadraticTo", 4 }, { "cubicTo", 4 }, { "addQuadrilateral", 4 }, { "addArc", 3 }, { "addEllipse", 1 },
        { "addRectangle", 1 }, { "addRoundedRectangle", 2 }, { "addRoundedRectangleCustomisable", 3 },
        { "addTriangle", 3 }, { "addPolygon", 4 }, { "addArrow", 5 }, { "addStar", 5 }, { "scaleToFit", 5 },
        { "roundCorners", 1 }, { "getPointOnPath", 1 }, { "getIntersection", 3 }, { "contains", 1 },
        { "getBounds", 1 }, { "getLength", 0 }, { "createStrokedPath", 2 }, { "toString", 0 }, { "fromString", 1 },
    };

    PathObject path(nullptr);
    EXPECT_EQ(path.getObjectName().toString(), "Path");
    // Maps an argument count to the last index seen for it.
    std::map<int, int> lastSlot;

    for (const auto& [name, numArgs] : functions)
    {
        int index = -1, args = -1;
        path.findFunction(name, index, args);
        EXPECT_EQ(args, numArgs) << name;
        // A count seen for the first time expects index 0, later ones the next index. With two
        // arguments startNewSubPath gets 0 and lineTo 1, whatever was registered in between.
        EXPECT_EQ(index, (lastSlot.count(numArgs) ? lastSlot[numArgs] : -1) + 1) << name;
        lastSlot[numArgs] = index;
    }
}

TEST(PathObject, ScriptCallsAndTheirResults)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };

    // The argument of getBounds scales the result: the 20 by 20 rectangle at 10, 10 reads as 20,
    // 20, 40, 40 at 2.0, while its length stays 80. scaleToFit with true keeps the proportions, so
    // 10 by 20 becomes 20 by 40, centred at x = 10. A stroke of width 2 adds 1 on each side and
    // leaves its source alone. Incomplete points are tolerated: [10] still supplies x = 10. NaN
    // coordinates must not reach the bounds.
    const Case cases[] = {
        { "p.addRectangle([10, 10, 20, 20]); r = [p.getBounds(2.0), p.getLength()];", "[[20.0, 20.0, 40.0, 40.0], 80.0]" },
        { "p.addPolygon([0, 0], 4, 10, 0); r = p.getBounds(1.0);", "[-10.0, -10.0, 20.0, 20.0]" },
        { "p.addRectangle([0, 0, 10, 10]); r = [p.contains([5, 5]), p.contains([20, 5])];", "[true, false]" },
        { "p.addTriangle([0, 0], [10], 5); p.cubicTo(1, [2], 3, 4); r = p.getBounds(1.0);",
          "[0.0, 0.0, 10.0, 4.0]" },
        { "p.startNewSubPath(0, 0); p.lineTo(10, 0); p.quadraticTo(Math.sqrt(-1), 0, 10, 10); r = p.getBounds(1.0);",
          "[0.0, 0.0, 10.0, 10.0]" },
        { "p.addEllipse([0, 0, 10, 10]); p.clear(); r = p.getBounds(1.0);", "[0.0, 0.0, 0.0, 0.0]" },
        { "p.addRectangle([0, 0, 10, 20]); p.scaleToFit(0, 0, 40, 40, false); r = p.getBounds(1.0);",
          "[0.0, 0.0, 40.0, 40.0]" },
        { "p.addRectangle([0, 0, 10, 20]); p.scaleToFit(0, 0, 40, 40, true); r = p.getBounds(1.0);",
          "[10.0, 0.0, 20.0, 40.0]" },
        { "p.addRectangle([0, 0, 10, 10]); var s = p.createStrokedPath(2, []);"
          "r = [s.getBounds(1.0), p.getBounds(1.0), s == p];",
          "[[-1.0, -1.0, 12.0, 12.0], [0.0, 0.0, 10.0, 10.0], false]" },
        { "p.addRectangle([1, 2, 3, 4]); q.fromString(p.toString()); r = [q.toString() == p.toString(), q.getBounds(1.0)];",
          "[true, [1.0, 2.0, 3.0, 4.0]]" },
        { "p.addRectangle([1, 2, 3, 4]); q.loadFromData(p); r = q.getBounds(1.0);", "[1.0, 2.0, 3.0, 4.0]" },
        { "p.addRectangle([1, 2, 3, 4]); p.loadFromData(5); p.loadFromData([1, 2, 3]); r = p.getBounds(1.0);",
          "[0.0, 0.0, 0.0, 0.0]" },
        { "p.fromString(\"m nan 0 l 1 1\"); r = p.getBounds(1.0);", "[0.0, 0.0, 0.0, 0.0]" },
        { "p.addRectangle([0, 0, 10, 10]); r = p.getPointOnPath(5);", "[0.0, 5.0]" },
    };

    for (const auto& c : cases)
    {
        // Shapes add up in p and q, so each case needs objects of its own.
        PathRig rig;
        // The comparison is on text, so a coordinate has to come back as 20.0; an integer 20 would
        // fail.
        EXPECT_EQ(rig.run(c.code), juce::String(c.expected)) << c.code;
    }
}

TEST(PathObject, BinaryPathDataLoadsFromBytesAndBase64)
{
    juce::Path source;
    source.addRectangle(3.0f, 4.0f, 5.0f, 6.0f);
    juce::MemoryOutputStream out;
    source.writePathToStream(out);
    const auto block = out.getMemoryBlock();

    juce::Array<juce::var> bytes;
    for (size_t i = 0; i < block.getSize(); ++i)
        bytes.add(static_cast<int>(static_cast<const juce::uint8*>(block.getData())[i]));

    // The same bytes are given once as an array of integers from 0 to 255 and once as JUCE's
    // base-64 text, which puts the byte count and a dot before the characters.
    for (const auto& data : { juce::var(bytes), juce::var(block.toBase64Encoding()) })
    {
        PathObject p(nullptr);
        p.loadFromData(data);
        EXPECT_EQ(p.path.getBounds(), source.getBounds());
    }

    // A text whose byte count claims a terabyte, or more than its characters carry: nothing is
    // allocated and the path loaded before stays.
    for (const auto* text : { "999999999999.AAAA", "4000.AAAA", "12.x" })
    {
        PathObject p(nullptr);
        // A good path is loaded first, so that a refused text can be told from one that merely
        // empties the path.
        p.loadFromData(block.toBase64Encoding());
        p.loadFromData(juce::var(text));
        EXPECT_EQ(p.path.getBounds(), source.getBounds()) << text;
    }
}

TEST(PathObject, LoadedPathDataWiderThanAFloatIsDropped)
{
    // Every point is finite, but the extent from one end to the other is not.
    juce::Path wide;
    // The ends are 6.0e38 apart, more than the largest float of about 3.4e38, so the width
    // overflows to infinity. The second path does the same with its height.
    wide.startNewSubPath(-3.0e38f, 0.0f);
    wide.lineTo(3.0e38f, 1.0f);
    juce::Path tall;
    tall.startNewSubPath(0.0f, 3.0e38f);
    tall.lineTo(1.0f, -3.0e38f);

    for (const auto* source : { &wide, &tall })
    {
        juce::MemoryOutputStream out;
        source->writePathToStream(out);
        PathObject p(nullptr);
        p.loadFromData(out.getMemoryBlock().toBase64Encoding());
        // The whole path is dropped, not trimmed, which brings the width back to a finite 0.
        EXPECT_TRUE(p.path.isEmpty());
        EXPECT_TRUE(std::isfinite(p.path.getBounds().getWidth()));
    }
}

/** 0 when base-64 texts that claim more bytes than they carry leave the path and give no text. */
static int refuseClaimsTheTextCannotCarry()
{
    // 768 MiB, set before any text is read, so that a buffer of the claimed size cannot go
    // unnoticed. This belongs in the death test's child process, not in the test runner.
    limitHostileChild(size_t(768) << 20, 60);

    // The claims cover a negative count, one beyond a signed 32-bit int, one that fits it but
    // exceeds the memory limit, and 2^64 - 1. Each carries at most four characters, which is three
    // bytes.
    for (const char* text : { "-1.A", "4000000000.A", "2000000000.A", "18446744073709551615.AAAA" })
    {
        PathObject p(nullptr);
        p.path.addRectangle(1.0f, 2.0f, 3.0f, 4.0f);
        p.loadFromData(juce::String(text));

        // The return value becomes the child's exit code: 1 means the path was changed, 2 that the
        // text decoder produced something.
        if (p.path.getBounds() != juce::Rectangle<float>(1.0f, 2.0f, 3.0f, 4.0f))
            return 1;

        if (CompressedText::decode(text).isNotEmpty())
            return 2;
    }

    return 0;
}

TEST(PathObjectDeathTest, Base64TextsThatClaimMoreThanTheyCarryAreRefused)
{
    // EXPECT_EXIT runs the statement in a child process, so a crash there fails this test without
    // ending the run. std::_Exit passes the result on without running destructors or exit
    // handlers.
    EXPECT_EXIT(std::_Exit(refuseClaimsTheTextCannotCarry()), ::testing::ExitedWithCode(0), "");
}

/** 0 when arcs of a billion radians and dashes of 1e-30 end, draw what they stand for and are reported. */
static int boundEndlessArcsAndDashes()
{
    limitHostileChild(size_t(768) << 20, 60);
    ScopedScriptErrorCollector errors;

    PathObject arc(nullptr);
    // A billion radians are about 159 million turns. The second arc has a huge start angle too,
    // but spans only one radian.
    PathOperations::addArc(arc.path, juce::Array<juce::var>({ 0, 0, 10, 10 }), 0.0, 1e9);
    PathOperations::addArc(arc.path, juce::Array<juce::var>({ 0, 0, 10, 10 }), 1e9, 1e9 + 1.0);

    // Bounding the arc must not lose the shape: the bounds have to reach within 0.02 of each side
    // of the 10 by 10 ellipse. The message shows that the limit was reported.
    if (!arc.path.getBounds().expanded(0.01f).contains(juce::Rectangle<float>(0.01f, 0.01f, 9.98f, 9.98f))
        || !errors.messages.joinIntoString("|").contains("addArc(): an arc is limited to 4 turns"))
        return 1;

    juce::Path line;
    line.startNewSubPath(0.0f, 0.0f);
    line.lineTo(100.0f, 0.0f);
    // A dash and gap of 1e-30 each would cut the 100 unit line into 5e31 pairs, more than any loop
    // could finish.
    const auto dashed = PathOperations::createStrokedPath(line, juce::PathStrokeType(1.0f), juce::Array<juce::var>({ 1e-30, 1e-30 }));

    if (dashed.isEmpty() || !errors.messages.joinIntoString("|").contains("createStrokedPath(): dashes shorter"))
        return 2;

    return 0;
}

TEST(PathObjectDeathTest, EndlessArcsAndDashesAreBoundedAndReported)
{
    EXPECT_EXIT(std::_Exit(boundEndlessArcsAndDashes()), ::testing::ExitedWithCode(0), "");
}

TEST(PathObject, ArcsOfAFewTurnsAndUsualDashesAreDrawnAsAsked)
{
    ScopedScriptErrorCollector errors;

    // Whole turns off the start draw the same arc.
    juce::Path a, b;
    PathOperations::addArc(a, juce::Array<juce::var>({ 0, 0, 10, 10 }), 0.5, 2.0);
    // Start and end are both moved by four turns, so the span is still 1.5 radians. The limit
    // concerns the span, not the size of the angles, and the final check that no message was
    // collected confirms it.
    PathOperations::addArc(b, juce::Array<juce::var>({ 0, 0, 10, 10 }), 0.5 + 4.0 * juce::MathConstants<double>::twoPi,
                           2.0 + 4.0 * juce::MathConstants<double>::twoPi);
    // Only nearly equal, because adding whole turns changes the rounding of the angles.
    EXPECT_LT(a.getBounds().getTopLeft().getDistanceFrom(b.getBounds().getTopLeft()), 0.01f);
    EXPECT_LT(a.getBounds().getBottomRight().getDistanceFrom(b.getBounds().getBottomRight()), 0.01f);

    juce::Path line;
    line.startNewSubPath(0.0f, 0.0f);
    line.lineTo(100.0f, 0.0f);
    const float dashes[] = { 5.0f, 5.0f };
    juce::Path expected;
    juce::PathStrokeType(1.0f).createDashedStroke(expected, line, dashes, 2);
    const auto dashed = PathOperations::createStrokedPath(line, juce::PathStrokeType(1.0f), juce::Array<juce::var>({ 5, 5 }));
    // The dashes run from 0 to 5, 10 to 15 and so on up to 95, so only the union with the line's
    // own bounds reaches x = 100.
    EXPECT_EQ(dashed.getBounds(), expected.getBounds().getUnion(line.getBounds())) << "the dashes and the path's own corners";
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.joinIntoString("|");
}

TEST(PathObject, AScriptBuiltPathIsWhatTheGraphicsObjectFills)
{
    PathRig rig;
    rig.run("p.addTriangle([0, 0], [10, 0], [0, 10]); g.fillPath(p, [20, 20, 40, 40]); p.clear();");
    // Flushed before the iterator is made, so that the recorded fill is there to be read.
    rig.g->getDrawHandler().flush();

    DrawActions::Handler::Iterator it(&rig.g->getDrawHandler());
    // The cast gives null when the first action is of another kind or there is none, and the
    // assertion below stops the test before fill is used.
    auto* fill = dynamic_cast<ScriptedDrawActions::fillPath*>(it.getNextAction());
    ASSERT_NE(fill, nullptr);

    // The record holds a copy: clearing the script's path later changes nothing.
    EXPECT_EQ(fill->path.getBounds(), juce::Rectangle<float>(20.0f, 20.0f, 40.0f, 40.0f));
    // One fillPath call leaves exactly one action.
    EXPECT_EQ(it.getNextAction(), nullptr);
}
