/*
 * The tests check how a Table turns curve points into 512 lookup values, and how the points travel
 * through base64 text and script arrays. Each edit or restore sorts the points by x and renders
 * the values again, so most tests change points and then compare values, points or text. Points as
 * stored and values as read are kept apart: odd stored points may survive, but the values have to
 * stay finite. SafeBase64, which checks a text's declared size before decoding, is tested on its
 * own.
 */
#include "toolkit/complex_data/SafeBase64.h"
#include "toolkit/complex_data/Table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace mivo
{
namespace
{
using CurvePoint = Table::CurvePoint;
using EventType = ComplexDataUIUpdaterBase::EventType;

// Stores each call's argument, so tests can check both the number of notifications and the index
// they carried.
struct RecordingListener : public Table::Listener
{
    void displayPositionChanged(float p) override { positions.push_back(p); }
    void curveChanged(int i) override { curves.push_back(i); }

    std::vector<float> positions;
    std::vector<int> curves;
};

// Goes through a table, so the text is what the table itself would store, with an empty result for
// the default points.
juce::String textOf(std::initializer_list<CurvePoint> pts)
{
    SampleLookupTable t;
    t.replaceCurvePoints(juce::Array<CurvePoint>(pts));
    return t.exportPointsAsText();
}

// Takes a copy, so a result kept from before an edit can be compared with the values after it.
std::vector<float> valuesOf(const SampleLookupTable& t)
{
    return std::vector<float>(t.lookupReadData(), t.lookupReadData() + t.lookupSize());
}

/** The stored text of the points as they are: no sorting, no cleaning. */
juce::String rawTextOf(const std::vector<CurvePoint>& pts)
{
    // Copies the points byte for byte, which works because a point is three floats, 12 bytes, with
    // nothing between them.
    juce::MemoryBlock block(pts.size() * sizeof(CurvePoint), true);
    std::memcpy(block.getData(), pts.data(), block.getSize());
    return block.toBase64Encoding();
}
} // namespace

TEST(SampleLookupTable, NewTableIsTheIdentityRampAndExportsNothing)
{
    SampleLookupTable t;
    // The default points are stored as an empty text, so an untouched table and a reset one look
    // the same when saved.
    EXPECT_EQ(t.exportAsText(), juce::String());
    ASSERT_EQ(t.lookupSize(), 512);

    for (int i = 0; i < 512; ++i)
        EXPECT_NEAR(t.lookupReadData()[i], (float) i / 511.0f, 1.0e-5f) << i;

    // Position 1.0 scales to 512, one past the last index, and reads the last value.
    EXPECT_FLOAT_EQ(t.getInterpolatedValue(1.0, juce::dontSendNotification), 1.0f);
    // The read scales by 512 while values sit at i / 511: 0.5 reads value 256.
    EXPECT_NEAR(t.getInterpolatedValue(0.5, juce::dontSendNotification), 256.0f / 511.0f, 1.0e-5f);
    // 511 / 512 * 512 is exactly 511, so this hits the last value with nothing to interpolate.
    EXPECT_FLOAT_EQ(t.getInterpolatedValue(511.0 / 512.0, juce::dontSendNotification), t.lookupReadData()[511]);

    // Between two values the read interpolates linearly.
    const double pos = 100.25 / 512.0;
    // The position scales to 100.25, so value 100 weighs 0.75 and value 101 weighs 0.25.
    EXPECT_NEAR(t.getInterpolatedValue(pos, juce::dontSendNotification),
                0.75f * t.lookupReadData()[100] + 0.25f * t.lookupReadData()[101], 1.0e-6f);
}

TEST(SampleLookupTable, OutOfRangePositionsStayInsideTheValues)
{
    SampleLookupTable t;
    // The two ends differ and neither is 0 or 1, so a read clamped to the wrong end, or a plain
    // zero, would show.
    t.replaceCurvePoints({ CurvePoint{ 0.0f, 0.3f, 0.5f }, CurvePoint{ 1.0f, 0.8f, 0.5f } });

    // NaN belongs with the low positions: it reads the first value.
    const double nan = std::numeric_limits<double>::quiet_NaN();

    for (double p : { -1.0, -1.0e12, nan, -std::numeric_limits<double>::infinity() })
        EXPECT_FLOAT_EQ(t.getInterpolatedValue(p, juce::dontSendNotification), t.lookupReadData()[0]) << p;

    for (double p : { 1.0, 5.0, 1.0e12, std::numeric_limits<double>::infinity() })
        EXPECT_FLOAT_EQ(t.getInterpolatedValue(p, juce::dontSendNotification), t.lookupReadData()[511]) << p;
}

TEST(SampleLookupTable, DefaultPointsExportEmptyWhateverTheFirstCurve)
{
    struct Case
    {
        CurvePoint a, b;
        bool empty;
    };

    // A curve shapes the segment that leads to its point. The first point has no such segment, so
    // its 0.3 does not count, while 0.3 on the second point or a start at 0.1 makes the table
    // differ from the default.
    const Case cases[] = {
        { { 0.0f, 0.0f, 0.3f }, { 1.0f, 1.0f, 0.5f }, true },
        { { 0.0f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.3f }, false },
        { { 0.0f, 0.1f, 0.5f }, { 1.0f, 1.0f, 0.5f }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ(textOf({ c.a, c.b }).isEmpty(), c.empty);
}

TEST(SampleLookupTable, TextRoundTripsInJuceBase64Form)
{
    // One point is three floats of four bytes, hence the size prefix 12.
    const auto single = textOf({ { 0.5f, 0.5f, 0.5f } });
    ASSERT_TRUE(single.startsWith("12."));
    // 12 bytes are 96 bits, and at 6 bits a character that makes 16 characters.
    EXPECT_EQ(single.fromFirstOccurrenceOf(".", false, false).length(), 16);

    // The raw block: three little-endian floats per point.
    juce::MemoryBlock mb;
    ASSERT_TRUE(mb.fromBase64Encoding(single));
    ASSERT_EQ(mb.getSize(), 12u);
    float f[3];
    // Copied out and not cast, so the block's alignment does not matter.
    std::memcpy(f, mb.getData(), 12);
    EXPECT_EQ(f[0], 0.5f);
    EXPECT_EQ(f[1], 0.5f);
    EXPECT_EQ(f[2], 0.5f);

    SampleLookupTable t;
    t.restoreFromText(single);
    ASSERT_EQ(t.getNumPoints(), 1);
    EXPECT_EQ(t.copyCurvePoints()[0], (CurvePoint{ 0.5f, 0.5f, 0.5f }));
    // One point: a flat line at its value.
    for (float v : valuesOf(t))
        EXPECT_FLOAT_EQ(v, 0.5f);

    const juce::Array<CurvePoint> curve{ CurvePoint{ 0.0f, 0.2f, 0.5f }, CurvePoint{ 0.4f, 0.9f, 0.7f }, CurvePoint{ 1.0f, 0.1f, 0.2f } };
    SampleLookupTable a, b;
    a.replaceCurvePoints(curve);
    EXPECT_TRUE(b.restoreFromText(a.exportAsText()));
    // Compared exactly: the text carries the raw float bytes, so nothing is rounded on the way,
    // and equal points render equal values below.
    EXPECT_EQ(b.copyCurvePoints(), curve);
    EXPECT_EQ(valuesOf(a), valuesOf(b));
    EXPECT_EQ(b.exportAsText(), a.exportAsText());
}

TEST(SampleLookupTable, CurvesBowTheRenderedValues)
{
    SampleLookupTable below, above, straight;
    // The last point's curve bends the segment before it: under 0.5 it sags below the straight
    // line, over 0.5 it rises above it, and 0.5 leaves it straight.
    below.replaceCurvePoints({ CurvePoint{ 0.0f, 0.0f, 0.5f }, CurvePoint{ 1.0f, 1.0f, 0.3f } });
    above.replaceCurvePoints({ CurvePoint{ 0.0f, 0.0f, 0.5f }, CurvePoint{ 1.0f, 1.0f, 0.7f } });
    straight.replaceCurvePoints({ CurvePoint{ 0.0f, 0.0f, 0.5f }, CurvePoint{ 0.5f, 1.0f, 0.5f }, CurvePoint{ 1.0f, 0.0f, 0.5f } });

    EXPECT_LT(below.lookupReadData()[256], 0.5f);
    EXPECT_GT(above.lookupReadData()[256], 0.5f);

    // The control point (0.7, 0.3) of the quadratic: at t = 0.5 the curve passes (0.6, 0.4).
    const int i = (int) std::lround(0.6 * 511);
    // With ends (0, 0) and (1, 1) the middle is 0.5 * 0.7 + 0.25 = 0.6 in x and 0.5 * 0.3 + 0.25 =
    // 0.4 in y. The nearest index to 0.6 * 511 = 306.6 is 307, and the tolerance covers that
    // rounding.
    EXPECT_NEAR(below.lookupReadData()[i], 0.4f, 0.01f);

    // Straight segments: a triangle.
    EXPECT_NEAR(straight.lookupReadData()[128], 128.0f / 511.0f * 2.0f, 1.0e-4f);
    // Index 400 lies on the falling side: 1 - 400 / 511 is about 0.217, doubled about 0.434.
    EXPECT_NEAR(straight.lookupReadData()[400], (1.0f - 400.0f / 511.0f) * 2.0f, 1.0e-4f);
    EXPECT_NEAR(straight.lookupReadData()[511], 0.0f, 1.0e-6f);
}

TEST(SampleLookupTable, EditingClampsAndNotifies)
{
    SampleLookupTable t;
    RecordingListener l;
    t.addEventListener(&l);

    // The first point keeps x = 0 whatever is asked for, y is cut from 2 to 1 and the curve is
    // raised from -1 to 0.
    t.setTablePoint(0, 0.3f, 2.0f, -1.0f);
    auto pts = t.copyCurvePoints();
    EXPECT_EQ(pts[0], (CurvePoint{ 0.0f, 1.0f, 0.0f }));
    // An assertion, because the next line reads element 0.
    ASSERT_EQ(l.curves.size(), 1u);
    EXPECT_EQ(l.curves[0], 0);

    // An index out of range changes nothing but still notifies.
    t.setTablePoint(7, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(t.copyCurvePoints(), pts);
    EXPECT_EQ(l.curves.back(), 7);

    t.addTablePoint(0.5f, 0.25f, 0.5f);
    t.addTablePoint(2.0f, -1.0f, 0.5f); // stored as given
    pts = t.copyCurvePoints();
    ASSERT_EQ(pts.size(), 4);
    // The point at x = 2 sorts behind the default end point at x = 1. Adding does not clamp,
    // unlike setTablePoint().
    EXPECT_EQ(pts[3], (CurvePoint{ 2.0f, -1.0f, 0.5f }));
    // The refresh sorted the points by x.
    EXPECT_EQ(pts[1], (CurvePoint{ 0.5f, 0.25f, 0.5f }));

    // A middle point's x is clamped.
    t.setTablePoint(1, -3.0f, 0.5f, 0.5f);
    EXPECT_EQ(t.copyCurvePoints()[1].x, 0.0f);

    // The listener was declared after the table and is destroyed first, so it has to be removed
    // here.
    t.removeEventListener(&l);
}

TEST(SampleLookupTable, EmptyOrNaNPointsLeaveASafeTable)
{
    // A table left without points (as a script can make it) still reads and draws.
    SampleLookupTable t;
    t.replaceCurvePoints({});
    EXPECT_EQ(t.getNumPoints(), 0);

    for (float v : valuesOf(t))
        EXPECT_EQ(v, 0.0f);

    juce::Path p;
    t.buildCurvePath(p, true, true);
    // The path spans the whole unit square even with no points to draw, so a view that scales by
    // its bounds keeps its size.
    EXPECT_EQ(p.getBounds(), juce::Rectangle<float>(0.0f, 0.0f, 1.0f, 1.0f));
    t.buildCurvePath(p, false, false);
    EXPECT_FALSE(p.contains(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(t.getInterpolatedValue(0.5, juce::dontSendNotification), 0.0f);

    // NaNs and infinities in stored text are read as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 36 bytes are three points of 12.
    juce::MemoryBlock bad(36, true);
    // Read in threes: (nan, 0.5, 0.5), (1, inf, nan) and (0.5, nan, 0.5).
    const float raw[9] = { nan, 0.5f, 0.5f, 1.0f, inf, nan, 0.5f, nan, 0.5f };
    std::memcpy(bad.getData(), raw, sizeof(raw));

    SampleLookupTable u;
    u.restoreFromText(bad.toBase64Encoding());
    const auto pts = u.copyCurvePoints();
    ASSERT_EQ(pts.size(), 3);

    for (const auto& pt : pts)
    {
        EXPECT_TRUE(std::isfinite(pt.x) && std::isfinite(pt.y) && std::isfinite(pt.curve));
    }

    // Each bad number became 0 on its own and the good ones beside it were kept. Cleaning comes
    // before sorting, since NaN has no place in an order: the x values 0, 1 and 0.5 then sort to
    // 0, 0.5 and 1.
    EXPECT_EQ(pts[0], (CurvePoint{ 0.0f, 0.5f, 0.5f }));
    EXPECT_EQ(pts[1], (CurvePoint{ 0.5f, 0.0f, 0.5f }));
    EXPECT_EQ(pts[2], (CurvePoint{ 1.0f, 0.0f, 0.0f }));

    for (float v : valuesOf(u))
        EXPECT_TRUE(std::isfinite(v));

    // Script edits with NaN are cleaned as well.
    u.addTablePoint(nan, nan, nan);
    u.replaceCurvePoints({ CurvePoint{ nan, 0.5f, 0.5f }, CurvePoint{ 1.0f, nan, 0.5f } });
    for (const auto& pt : u.copyCurvePoints())
        EXPECT_TRUE(std::isfinite(pt.x) && std::isfinite(pt.y));
}

TEST(SampleLookupTable, PointsFarOutsideTheSquareAreKeptButTheValuesStayFinite)
{
    // Stored texts found to overflow the curve's arithmetic into NaN or infinite values.
    const std::vector<std::vector<CurvePoint>> cases = {
        { { 1.84522561e-38f, 5.02634014e+12f, 674084.688f }, { 0.000767299091f, -4.44590198e-12f, 1.12414994e+36f } },
        { { -7.81020764e-22f, 1.19533584e-11f, 7.73811128e-36f }, { 9.27607682e+20f, -24676.4629f, 13931081.0f } },
        { { -4.14353909e-28f, -2.7247836e-07f, 674087.062f }, { 3.98404466e+30f, -4.66576986e+35f, 674352.062f } },
        { { 0.0f, 3.0e38f, 0.5f }, { 0.5f, -3.0e38f, 3.0e38f }, { 1.0f, 3.0e38f, -3.0e38f } },
    };

    for (size_t c = 0; c < cases.size(); ++c)
    {
        // In the last case the step from 3e38 to -3e38 is 6e38, more than the largest float, about
        // 3.4e38, so a plain subtraction already gives infinity.
        SampleLookupTable t;
        // The text is built from raw bytes so that the extreme numbers reach the table exactly as
        // listed.
        t.restoreFromText(rawTextOf(cases[c]));

        // What was stored stays as it was (in x order), only what the audio thread reads is cleaned.
        auto expected = cases[c];
        // A stable sort, to match the table's own rule that points of equal x keep their order.
        std::stable_sort(expected.begin(), expected.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
        const auto pts = t.copyCurvePoints();
        ASSERT_EQ((size_t) pts.size(), expected.size()) << c;

        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(pts[(int) i], expected[i]) << c << " point " << i;

        for (float v : valuesOf(t))
            ASSERT_TRUE(std::isfinite(v)) << c;

        // Interpolation can overflow too, so reads are checked inside the range, at both ends and
        // beyond them.
        for (const double position : { -1.0, 0.0, 0.25, 0.5, 1.0, 2.0 })
            EXPECT_TRUE(std::isfinite(t.getInterpolatedValue(position, juce::dontSendNotification))) << c << " at " << position;
    }
}

TEST(SampleLookupTable, PointsOfEqualXKeepTheirStoredOrderSoTheTextReadsBackAsTheSameCurve)
{
    // Forty points on five x positions, with their y values in a stored order that is not sorted.
    std::vector<CurvePoint> stored;

    // i * 7 modulo 5 runs 0, 2, 4, 1, 3, which gives each x eight points. 13 and 40 share no
    // factor, so all 40 y values differ. At x = 0 they begin 0, 0.625, 0.25, 0.875, so any
    // reordering shows.
    for (int i = 0; i < 40; ++i)
        stored.push_back({ (float) ((i * 7) % 5) * 0.25f, (float) ((i * 13) % 40) / 40.0f, 0.5f });

    SampleLookupTable table, copy;
    table.restoreFromText(rawTextOf(stored));
    // The second table reads what the first one exported after sorting. If ties could change
    // places, each save and load might alter the curve.
    copy.restoreFromText(table.exportAsText());

    EXPECT_EQ(valuesOf(copy), valuesOf(table));
    EXPECT_EQ(copy.exportAsText(), table.exportAsText());

    // Equal x: the stored order of their y values.
    const auto pts = table.copyCurvePoints();
    ASSERT_EQ(pts.size(), 40);

    for (const float x : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        std::vector<float> storedY, sortedY;

        // Comparing floats with == is fine here, since multiples of 0.25 are exact.
        for (const auto& p : stored)
            if (p.x == x)
                storedY.push_back(p.y);

        for (const auto& p : pts)
            if (p.x == x)
                sortedY.push_back(p.y);

        EXPECT_EQ(sortedY, storedY) << x;
    }
}

TEST(SampleLookupTable, TextWithoutAWholePointKeepsTheCurve)
{
    const juce::Array<CurvePoint> curve { CurvePoint { 0.0f, 0.2f, 0.5f }, CurvePoint { 1.0f, 0.9f, 0.3f } };

    // 0, 8 and 11 bytes: no whole point of 12.
    for (const char* shortText : { "8.AAAAAAAAAAA", "11.AAAAAAAAAAAAAAA", "4.AAAAAA" })
    {
        // A new table for each text, so one text's effect cannot carry over to the next.
        SampleLookupTable t;
        t.replaceCurvePoints(curve);
        const auto before = valuesOf(t);
        t.restoreFromText(shortText);
        EXPECT_EQ(t.copyCurvePoints(), curve) << shortText;
        EXPECT_EQ(valuesOf(t), before) << shortText;
        // The script conversion follows the same rule, and gives undefined where the table keeps
        // its curve.
        EXPECT_TRUE(Table::convertTextToPointArray(shortText).isUndefined()) << shortText;
    }
}

TEST(SampleLookupTable, RestoringResetsOnEmptyTextAndIgnoresBadText)
{
    SampleLookupTable t;
    // A single point is not the default curve, so an unwanted reset would be seen.
    t.replaceCurvePoints({ CurvePoint{ 0.0f, 0.5f, 0.5f } });
    const auto before = t.copyCurvePoints();

    // Text that does not decode (or claims more than it carries or allows) changes nothing.
    for (const char* bad : { "garbage", "12.", "-1.A", "2000000000.AAAA", "5.AAAA", "99999999999999999999.AAAA", "1x.AAAA" })
    {
        EXPECT_TRUE(t.restoreFromText(bad)) << bad; // restoring always reports success
        EXPECT_EQ(t.copyCurvePoints(), before) << bad;
    }

    // Neither replaceCurvePoints() nor the refused texts leave an update waiting. That makes the
    // ContentChange below the work of the empty text alone.
    EXPECT_EQ(t.getPendingType(), EventType::Idle);

    t.restoreFromText("");
    // Empty text is a valid stored state, the default curve, so it resets the table to its two
    // points where bad text leaves them alone.
    EXPECT_EQ(t.getNumPoints(), 2);
    EXPECT_EQ(t.exportAsText(), juce::String());
    EXPECT_EQ(t.getPendingType(), EventType::ContentChange);
}

TEST(SampleLookupTable, EveryTableBackOnThePlainRampReadsTheSameValues)
{
    SampleLookupTable fresh;
    const auto ramp = valuesOf(fresh);

    // Edited away and reset, restored from empty text, or written over and refreshed: the ramp again.
    SampleLookupTable edited;
    edited.replaceCurvePoints({ CurvePoint{ 0.0f, 1.0f, 0.5f }, CurvePoint{ 1.0f, 0.0f, 0.2f } });
    // Makes sure the edit really changed the values, or the reset below would prove nothing.
    ASSERT_NE(valuesOf(edited), ramp);
    edited.resetToDefaultPoints();
    // Exact equality, not a tolerance: the way back to the default must give the very values a new
    // table has.
    EXPECT_EQ(valuesOf(edited), ramp);

    SampleLookupTable restored;
    restored.replaceCurvePoints({ CurvePoint{ 0.0f, 0.3f, 0.5f } });
    restored.restoreFromText("");
    EXPECT_EQ(valuesOf(restored), ramp);

    SampleLookupTable overwritten;
    // Writes into the values directly and leaves the points alone, so refreshLookup() can render
    // the ramp again from them.
    std::fill(overwritten.lookupWriteData(), overwritten.lookupWriteData() + overwritten.lookupSize(), 0.25f);
    overwritten.refreshLookup();
    EXPECT_EQ(valuesOf(overwritten), ramp);

    // The same line drawn with a point in its middle is rendered, and lands on the same values.
    SampleLookupTable split;
    split.replaceCurvePoints({ CurvePoint{ 0.0f, 0.0f, 0.5f }, CurvePoint{ 0.5f, 0.5f, 0.5f }, CurvePoint{ 1.0f, 1.0f, 0.5f } });
    const auto splitValues = valuesOf(split);

    // This line is drawn as two segments, so tiny rounding differences from the plain ramp are
    // allowed.
    for (size_t i = 0; i < ramp.size(); ++i)
        EXPECT_NEAR(splitValues[i], ramp[i], 1.0e-6f) << i;

    // A table whose defaults are another ramp resets to that one.
    SampleLookupTable narrow;
    narrow.setStartAndEndY(0.25f, 0.75f);
    // setStartAndEndY() sets what the defaults are, and the reset then puts points at those
    // heights.
    narrow.resetToDefaultPoints();
    EXPECT_NEAR(narrow.lookupReadData()[0], 0.25f, 1.0e-6f);
    EXPECT_NEAR(narrow.lookupReadData()[511], 0.75f, 1.0e-6f);
    EXPECT_NEAR(narrow.lookupReadData()[255], 0.25f + 0.5f * 255.0f / 511.0f, 1.0e-5f);
}

TEST(SafeBase64, ChecksTheDeclaredSizeBeforeDecoding)
{
    struct Case
    {
        const char* text;
        size_t limit;
        bool ok;
        // The decoded size. It is 0 for each refused text, so the block must be left empty on
        // failure.
        size_t size;
    };

    // Rows with the limit (size_t) -1 let any size through, so only the check against the
    // characters present can refuse them. 4294967296 is 2^32, which would shrink to 0 if it were
    // held in 32 bits. A declared size of 0 with no characters is accepted.
    const Case cases[] = {
        { "12.AAAAAAAAAAAAAAAA", 100, true, 12 },
        { "12.AAAAAAAAAAAAAAAA", 11, false, 0 },   // over the caller's limit
        { "12.AAAAAAAAAAAAAAA", 100, false, 0 },   // 15 characters carry only 11 bytes
        { "-1.A", 100, false, 0 },
        { "18446744073709551615.A", (size_t) -1, false, 0 },
        { "4294967296.AAAA", (size_t) -1, false, 0 },
        { ".AAAA", 100, false, 0 },
        { "AAAA", 100, false, 0 },
        { " 3.AAAA", 100, false, 0 },
        { "0.", 100, true, 0 },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock mb;
        EXPECT_EQ(SafeBase64::decode(c.text, c.limit, mb), c.ok) << c.text;
        EXPECT_EQ(mb.getSize(), c.size) << c.text;
    }

    juce::MemoryBlock source;
    // Appends one byte of the int, so on a little-endian machine the block repeats 0 to 255.
    for (int i = 0; i < 1000; ++i)
        source.append(&i, 1);

    juce::MemoryBlock decoded;
    // The limit is inclusive: 1000 bytes pass a limit of 1000.
    ASSERT_TRUE(SafeBase64::decode(source.toBase64Encoding(), 1000, decoded));
    EXPECT_EQ(decoded, source);
}

TEST(Table, ConversionsBetweenTextAndScriptArrays)
{
    juce::Array<juce::var> input;
    input.add(juce::Array<juce::var>{ 0.2 });
    input.add("a string");
    input.add(juce::Array<juce::var>{ 0.4, 0.6, 0.1 });

    const auto text = Table::convertPointArrayToText(input);
    const auto back = Table::convertTextToPointArray(text);
    ASSERT_TRUE(back.isArray());
    // Three elements went in and two points came out. The string is skipped, and the short first
    // entry is filled up with zeros.
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ((float) back[0][0], 0.2f);
    EXPECT_EQ((float) back[0][1], 0.0f);
    EXPECT_EQ((float) back[0][2], 0.0f);
    EXPECT_EQ((float) back[1][0], 0.4f);
    EXPECT_EQ((float) back[1][1], 0.6f);
    EXPECT_EQ((float) back[1][2], 0.1f);

    // A value that is not an array becomes the text of an empty block. That holds no whole point,
    // so the line below gets undefined back.
    EXPECT_EQ(Table::convertPointArrayToText(juce::var(3)), juce::MemoryBlock().toBase64Encoding());
    EXPECT_TRUE(Table::convertTextToPointArray(Table::convertPointArrayToText(juce::var())).isUndefined());

    SampleLookupTable t;
    t.restoreFromText(text);
    // Compared as JSON text, which looks at the nested contents. The points were already in x
    // order, so loading them moves nothing.
    EXPECT_EQ(juce::JSON::toString(t.getTablePointsAsArray(), true), juce::JSON::toString(back, true));
}

TEST(Table, TextLabels)
{
    EXPECT_EQ(Table::percentText(0.5f), "50%");
    // 12.5 goes down to 12, while the 13.5 below goes up to 14.
    EXPECT_EQ(Table::percentText(0.125f), "12%"); // ties go to even
    EXPECT_EQ(Table::percentText(0.135f), "14%");

    SampleLookupTable t;
    EXPECT_EQ(t.getValueText(0.25f), "25%");
    // An empty function does not bring the percent text back but switches to the plain number.
    t.setValueTextFunction({});
    EXPECT_EQ(t.getValueText(0.25f), "0.25");
    t.setPositionTextFunction([](float v) { return juce::String(v * 2.0f); });
    EXPECT_EQ(t.getPositionText(0.25f), "0.5");
}

TEST(Table, CurvePathStartsAtTheFirstValueAndCoversTheSquare)
{
    SampleLookupTable t;
    t.replaceCurvePoints({ CurvePoint{ 0.3f, 0.25f, 0.5f }, CurvePoint{ 1.0f, 0.75f, 0.5f } });

    juce::Path p;
    t.buildCurvePath(p, false, false);
    // The line itself only runs between y = 0.25 and y = 0.75, so the full bounds have to come
    // from the path covering the corners.
    EXPECT_EQ(p.getBounds(), juce::Rectangle<float>(0.0f, 0.0f, 1.0f, 1.0f));

    // The first point is always drawn at x = 0.
    juce::PathFlatteningIterator it(p);
    ASSERT_TRUE(it.next());
    EXPECT_FLOAT_EQ(it.x1, 0.0f);
    // Path y runs downwards, so the value 0.25 is drawn at 1 - 0.25 = 0.75 and the end value 0.75
    // at 0.25.
    EXPECT_FLOAT_EQ(it.y1, 0.75f);
    EXPECT_FLOAT_EQ(it.x2, 1.0f);
    EXPECT_FLOAT_EQ(it.y2, 0.25f);

    t.buildCurvePath(p, true, true);
    EXPECT_TRUE(p.contains(0.5f, 0.9f));   // filled below the line
    EXPECT_FALSE(p.contains(0.5f, 0.1f));
}

TEST(Table, WeakReferencesReadEmptyAfterDeletion)
{
    juce::WeakReference<Table> asTable;
    juce::WeakReference<SampleLookupTable> asLookup;
    juce::WeakReference<ComplexDataUIBase> asData;

    {
        // Holds the only strong reference, so the table is deleted at the end of this block.
        SampleLookupTable::Ptr t = new SampleLookupTable();
        // The same object is watched through three types, because code may hold a weak reference
        // to a base class and must see the deletion as well.
        asTable = t.get();
        asLookup = t.get();
        asData = t.get();
        EXPECT_NE(asLookup.get(), nullptr);
    }

    EXPECT_EQ(asTable.get(), nullptr);
    EXPECT_EQ(asLookup.get(), nullptr);
    EXPECT_EQ(asData.get(), nullptr);
}
} // namespace mivo
