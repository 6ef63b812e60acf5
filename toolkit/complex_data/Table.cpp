/*
 * Turns a short list of curve points into a lookup array and moves that list to and from text and
 * script arrays. An edit changes the points under the write side of the lock; refreshLookup then
 * sorts them by x, copies them and renders the copy with the lock released, and listeners get a
 * content event. Rendering builds a juce::Path from the points, flattens it and samples it at
 * evenly spaced x. The concrete table runs the first refresh from its own constructor, because the
 * size and the target array come from virtual methods.
 */
#include "toolkit/complex_data/Table.h"

#include "toolkit/FloatSanitizers.h"
#include "toolkit/complex_data/SafeBase64.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mivo
{
namespace
{
using EventType = ComplexDataUIUpdaterBase::EventType;
using CurvePoint = Table::CurvePoint;

// The text functions step through their blocks by sizeof(CurvePoint) but use the offsets 0, 4 and
// 8. A new member would put unwritten bytes into the text and shift the points read from text
// stored earlier.
static_assert(sizeof(CurvePoint) == 12, "stored text depends on 12-byte points");

juce::Array<CurvePoint> defaultPoints(float startY = 0.0f, float endY = 1.0f)
{
    return juce::Array<CurvePoint>{ CurvePoint{ 0.0f, startY, 0.5f }, CurvePoint{ 1.0f, endY, 0.5f } };
}

// NaN and infinities from outside data would break sorting and rendering.
CurvePoint sanitized(CurvePoint p) noexcept
{
    FloatSanitizers::sanitizeSingle(p.x);
    FloatSanitizers::sanitizeSingle(p.y);
    FloatSanitizers::sanitizeSingle(p.curve);
    return p;
}

// Copies the bits with memcpy, because the data may be unaligned and a pointer cast to float would
// break the aliasing rules.
float readLittleEndianFloat(const char* data) noexcept
{
    const auto bits = juce::ByteOrder::littleEndianInt(data);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

void writeLittleEndianFloat(char* data, float f) noexcept
{
    juce::uint32 bits;
    std::memcpy(&bits, &f, sizeof(bits));
    bits = juce::ByteOrder::swapIfBigEndian(bits);
    std::memcpy(data, &bits, sizeof(bits));
}
} // namespace

//==============================================================================
void Table::Listener::onComplexDataEvent(ComplexDataUIUpdaterBase::EventType type, juce::var value)
{
    // The var holds a position or a point index depending on the type; other event types are
    // ignored here.
    if (type == EventType::DisplayPosition)
        displayPositionChanged((float) (double) value);
    else if (type == EventType::ContentChange)
        curveChanged((int) value);
}

//==============================================================================
Table::Table() : points(defaultPoints()), positionTextFunction(percentText), valueTextFunction(percentText)
{
    lock.setEnabled(true);
}

Table::~Table()
{
    // Makes weak references read null before the members go. The derived class declares a master
    // reference of its own, so its destructor clears that one separately.
    masterReference.clear();
}

juce::String Table::percentText(float v)
{
    // With the default rounding mode 0.125 becomes 12.5 and then "12%", while 0.375 becomes 37.5
    // and then "38%".
    return juce::String((int) std::nearbyint((double) v * 100.0)) + "%";
}

juce::String Table::getPositionText(float position) const
{
    // The constructor installs percentText, so the two-decimal form, such as "0.50", appears after
    // an empty function was set.
    return positionTextFunction ? positionTextFunction(position) : juce::String(position, 2);
}

juce::String Table::getValueText(float value) const
{
    return valueTextFunction ? valueTextFunction(value) : juce::String(value, 2);
}

bool Table::restoreFromText(const juce::String& text)
{
    // The result is true even if the text could not be decoded; the table then keeps the curve it
    // had.
    restorePointsFromText(text);
    return true;
}

juce::Array<CurvePoint> Table::copyCurvePoints() const
{
    const ReadWriteSpinLock::ScopedReadLock sl(lock);
    return points;
}

int Table::getNumPoints() const
{
    const ReadWriteSpinLock::ScopedReadLock sl(lock);
    return points.size();
}

juce::var Table::getTablePointsAsArray() const
{
    juce::Array<juce::var> list;

    // The loop walks a copy, so the lock is not held while the script arrays allocate.
    for (const auto& p : copyCurvePoints())
        list.add(juce::Array<juce::var>{ p.x, p.y, p.curve });

    return list;
}

//==============================================================================
juce::String Table::pointsToText(const juce::Array<CurvePoint>& pts)
{
    // The block starts uninitialised, which is fine because the loop writes all 12 bytes of each
    // point: two points fill exactly 24 bytes.
    juce::MemoryBlock block((size_t) pts.size() * sizeof(CurvePoint), false);
    auto* d = static_cast<char*>(block.getData());

    for (const auto& p : pts)
    {
        writeLittleEndianFloat(d, p.x);
        writeLittleEndianFloat(d + 4, p.y);
        writeLittleEndianFloat(d + 8, p.curve);
        d += sizeof(CurvePoint);
    }

    return block.toBase64Encoding();
}

bool Table::textToPoints(const juce::String& text, juce::Array<CurvePoint>& result)
{
    juce::MemoryBlock block;

    if (! SafeBase64::decode(text, maxTextBytes, block) || block.getSize() == 0)
        return false;

    // Bytes after the last whole point are dropped: 30 bytes give 30 / 12 = 2 points and the last
    // 6 are ignored.
    const auto numPoints = (int) (block.getSize() / sizeof(CurvePoint));

    // Fewer bytes than one point would empty the table: the curve it has is kept instead.
    if (numPoints == 0)
        return false;

    const auto* d = static_cast<const char*>(block.getData());

    result.clearQuick();
    result.ensureStorageAllocated(numPoints);

    for (int i = 0; i < numPoints; ++i, d += sizeof(CurvePoint))
        result.add(sanitized({ readLittleEndianFloat(d), readLittleEndianFloat(d + 4), readLittleEndianFloat(d + 8) }));

    return true;
}

juce::String Table::exportPointsAsText() const
{
    const auto pts = copyCurvePoints();

    // The default ramp is stored as nothing; the first point's curve has no effect and is not compared.
    if (pts.size() == 2 && pts[0].x == 0.0f && pts[0].y == 0.0f && pts[1].x == 1.0f && pts[1].y == 1.0f && pts[1].curve == 0.5f)
        return {};

    return pointsToText(pts);
}

void Table::restorePointsFromText(const juce::String& text)
{
    // Empty text selects the default points, with the heights last given to setStartAndEndY. Text
    // that cannot be decoded leaves the points alone and sends no event.
    if (text.isEmpty())
    {
        resetToDefaultPoints();
        return;
    }

    juce::Array<CurvePoint> newPoints;

    if (! textToPoints(text, newPoints))
        return;

    {
        // Decoding is finished by now, so the lock covers just a swap, and the old points are
        // freed when newPoints goes out of scope, after the lock.
        const ReadWriteSpinLock::ScopedWriteLock sl(lock);
        points.swapWith(newPoints);
    }

    refreshLookup();
    postContentChange();
}

juce::var Table::convertTextToPointArray(const juce::String& text)
{
    juce::Array<CurvePoint> pts;

    // Undefined lets a script tell undecodable text from an array of points.
    if (! textToPoints(text, pts))
        return juce::var::undefined();

    juce::Array<juce::var> list;

    for (const auto& p : pts)
        list.add(juce::Array<juce::var>{ p.x, p.y, p.curve });

    return list;
}

juce::String Table::convertPointArrayToText(const juce::var& array)
{
    juce::Array<CurvePoint> pts;

    if (auto* a = array.getArray())
    {
        for (const auto& element : *a)
        {
            if (auto* p = element.getArray())
            {
                // Missing numbers read as 0, so [0.5, 1] becomes x 0.5, y 1 and curve 0, not the
                // struct's default curve of 0.5. Elements that are not arrays add no point.
                auto get = [p](int i) { return i < p->size() ? (float) (*p)[i] : 0.0f; };
                pts.add(sanitized({ get(0), get(1), get(2) }));
            }
        }
    }

    return pointsToText(pts);
}

//==============================================================================
void Table::setTablePoint(int index, float x, float y, float curve)
{
    {
        // The write side: an in-place edit must not race a sort or another edit.
        const ReadWriteSpinLock::ScopedWriteLock sl(lock);

        if (juce::isPositiveAndBelow(index, points.size()))
        {
            auto& p = points.getReference(index);
            // Sanitising has to come before the limits: a NaN fails both comparisons in jlimit and
            // would pass through it.
            const auto clean = sanitized({ x, y, curve });
            p.y = juce::jlimit(0.0f, 1.0f, clean.y);
            p.curve = juce::jlimit(0.0f, 1.0f, clean.curve);

            // The first and last point keep their x, so editing an end changes its height and
            // curve only.
            if (index != 0 && index != points.size() - 1)
                p.x = juce::jlimit(0.0f, 1.0f, clean.x);
        }
    }

    // Runs after the block above has released the lock, since refreshLookup takes the write side
    // itself.
    refreshLookup();
    notifyContentChange(juce::sendNotificationSync, index);
}

void Table::addTablePoint(float x, float y, float curve)
{
    int newIndex;

    {
        const ReadWriteSpinLock::ScopedWriteLock sl(lock);
        points.add(sanitized({ x, y, curve }));
        newIndex = points.size() - 1;
    }

    sendUpdateEvent(EventType::ContentChange, newIndex, juce::sendNotificationAsync);
    refreshLookup();
}

void Table::resetToDefaultPoints()
{
    {
        const ReadWriteSpinLock::ScopedWriteLock sl(lock);
        points = defaultPoints(defaultStartY, defaultEndY);
    }

    postContentChange();
    refreshLookup();
}

void Table::setStartAndEndY(float startY, float endY)
{
    // The new heights affect the next resetToDefaultPoints; the current points stay as they are.
    FloatSanitizers::sanitizeSingle(startY);
    FloatSanitizers::sanitizeSingle(endY);
    defaultStartY = juce::jlimit(0.0f, 1.0f, startY);
    defaultEndY = juce::jlimit(0.0f, 1.0f, endY);
}

void Table::replaceCurvePoints(const juce::Array<CurvePoint>& newPoints, int count, bool refresh)
{
    // A count of -1, or one beyond the array, means the whole array: 5 with three points gives 3.
    // A count of 0 is valid and empties the table.
    if (count < 0 || count > newPoints.size())
        count = newPoints.size();

    juce::Array<CurvePoint> copy;
    copy.ensureStorageAllocated(count);

    for (int i = 0; i < count; ++i)
        copy.add(sanitized(newPoints.getReference(i)));

    {
        const ReadWriteSpinLock::ScopedWriteLock sl(lock);
        points.swapWith(copy);
    }

    // Without the refresh the points also stay unsorted, and the lookup keeps its old values until
    // something calls refreshLookup.
    if (refresh)
        refreshLookup();

    notifyContentChange(juce::sendNotificationSync, -1);
}

//==============================================================================
void Table::buildCurvePath(juce::Path& path, bool closePath, bool addFillEdges) const
{
    const ReadWriteSpinLock::ScopedReadLock sl(lock);
    buildPathFromPoints(points, path, closePath, addFillEdges);
}

// Path coordinates have y pointing down, so a value v is drawn at 1 - v. The points are taken in
// the order given and must already be sorted for a curve that runs left to right.
void Table::buildPathFromPoints(const juce::Array<CurvePoint>& points, juce::Path& path, bool closePath, bool addFillEdges)
{
    path.clear();

    // Empty sub-paths at the corners fix the bounds to the unit square.
    path.startNewSubPath(0.0f, 0.0f);
    path.startNewSubPath(1.0f, 1.0f);
    path.startNewSubPath(0.0f, 1.0f);
    path.startNewSubPath(1.0f, 0.0f);

    if (points.isEmpty())
    {
        // No points: a flat line at value 0.
        path.startNewSubPath(0.0f, 1.0f);
        path.lineTo(1.0f, 1.0f);
    }
    else
    {
        const float firstY = 1.0f - points.getReference(0).y;

        if (addFillEdges)
        {
            path.startNewSubPath(0.0f, 1.0f);
            path.lineTo(0.0f, firstY);
        }
        else
        {
            path.startNewSubPath(0.0f, firstY);
        }

        for (int i = 1; i < points.size(); ++i)
        {
            const auto& p = points.getReference(i);
            const auto& q = points.getReference(i - 1);
            const float c = p.curve;

            // A curve of 0.5 puts the control point on the middle of the segment, which is a
            // straight line. From (0, 0) to (1, 1) a curve of 0.25 puts it at x 0.75 and path y
            // 0.75, which is value 0.25, so the curve sags below the ramp; values above 0.5 bulge
            // above it.
            if (c == 0.5f)
                path.lineTo(p.x, 1.0f - p.y);
            else
                path.quadraticTo(p.x * (1.0f - c) + q.x * c, (1.0f - q.y) * (1.0f - c) + (1.0f - p.y) * c, p.x, 1.0f - p.y);
        }
    }

    if (addFillEdges)
        path.lineTo(1.0f, 1.0f);

    if (closePath && ! path.isEmpty())
        path.closeSubPath(); // JUCE ignores a close right after another close
}

void Table::renderLookup(float* data, int numValues) const
{
    renderPoints(copyCurvePoints(), data, numValues);
}

void Table::renderPoints(const juce::Array<CurvePoint>& points, float* data, int numValues)
{
    if (numValues <= 0)
        return;

    juce::Path path;
    buildPathFromPoints(points, path, false, false);

    juce::PathFlatteningIterator it(path, juce::AffineTransform(), 0.000001f);

    bool hasSegment = it.next();
    // Dividing by numValues - 1 puts the last value exactly at x = 1: with 512 values, index 511
    // gives 511 / 511. A single value is taken at x = 0.
    const float denominator = numValues > 1 ? (float) (numValues - 1) : 1.0f;
    float lastY = points.isEmpty() ? 1.0f : 1.0f - points.getReference(0).y;

    for (int i = 0; i < numValues; ++i)
    {
        const float x = (float) i / denominator;

        // One pass over the path serves all values: leftward and vertical segments never hold an x.
        while (hasSegment && ! (it.x1 <= x && x < juce::jmax(it.x1, it.x2)))
        {
            lastY = it.y2;
            hasSegment = it.next();
        }

        if (hasSegment)
        {
            const juce::Line<float> segment(it.x1, it.y1, it.x2, it.y2);
            const juce::Line<float> vertical(x, -0.1f, x, 1.1f);
            juce::Point<float> hit;

            // The vertical line spans only -0.1 to 1.1, so a curve far outside the unit square may
            // miss it; the height is then interpolated directly. The division cannot be by zero,
            // as the loop above stops only at segments with x2 greater than x1.
            if (segment.intersects(vertical, hit))
                data[i] = 1.0f - hit.y;
            else
                data[i] = 1.0f - (it.y1 + (it.y2 - it.y1) * (x - it.x1) / (it.x2 - it.x1));
        }
        else
        {
            data[i] = 1.0f - lastY;
        }
    }
}

void Table::refreshLookup()
{
    const int n = lookupSize();

    if (n <= 0)
        return;

    juce::Array<CurvePoint> current;

    {
        // Sorting changes the points in place and so needs the write side. Rendering, the slow
        // part, works on the copy taken here.
        const ReadWriteSpinLock::ScopedWriteLock sl(lock);

        // Points of equal x keep their stored order: the text written from the sorted points must
        // render the same curve when it is read back.
        if (points.size() >= 2)
            std::stable_sort(points.begin(), points.end(), [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });

        current = points;
    }

    // Every table starts as the plain ramp and most keep it: its values are rendered once.
    if (n == SampleLookupTable::numLookupValues && current == defaultPoints())
    {
        std::memcpy(lookupWriteData(), SampleLookupTable::getDefaultLookup(), sizeof(float) * (size_t) n);
        return;
    }

    std::vector<float> scratch((size_t) n, 0.0f);
    renderPoints(current, scratch.data(), n);

    // Stored points keep their values unclamped, and far outside the unit square the curve's
    // arithmetic overflows: what the audio thread reads is finite whatever the points are.
    FloatSanitizers::sanitizeArray(scratch.data(), n);
    std::memcpy(lookupWriteData(), scratch.data(), sizeof(float) * (size_t) n);
}

//==============================================================================
SampleLookupTable::SampleLookupTable()
{
    // Table's constructor cannot do this: lookupSize and lookupWriteData are still pure virtual
    // while it runs.
    refreshLookup();
}

SampleLookupTable::~SampleLookupTable()
{
    masterReference.clear();
}

const float* SampleLookupTable::getDefaultLookup()
{
    // The language guarantees one initialisation even with several threads, and the vector is not
    // changed afterwards, so the pointer stays valid. The first caller pays for the allocation and
    // the rendering.
    static const auto ramp = [] {
        std::vector<float> v((size_t) numLookupValues);
        renderPoints(defaultPoints(), v.data(), numLookupValues);
        FloatSanitizers::sanitizeArray(v.data(), numLookupValues);
        return v;
    }();

    return ramp.data();
}

float SampleLookupTable::getDefaultInterpolatedValue(double position)
{
    return interpolate(getDefaultLookup(), position);
}

float SampleLookupTable::getInterpolatedValue(double position, juce::NotificationType notify)
{
    if (notify != juce::dontSendNotification)
        notifyDisplayPosition((float) position, notify, false);

    return interpolate(values, position);
}

float SampleLookupTable::interpolate(const float* lookup, double position) noexcept
{
    if (! (position > 0.0)) // NaN and negatives read the first value
        position = 0.0;

    const double index = position * (double) numLookupValues;

    // Keeps i + 1 inside the array and huge positions away from the int conversion. A position of
    // 0.999 gives 511.488 and reads the last value; 0.3 gives 153.6, so 0.4 of value 153 is added
    // to 0.6 of value 154.
    if (index >= (double) (numLookupValues - 1))
        return lookup[numLookupValues - 1];

    const int i = (int) index;
    const float f = (float) index - (float) i;
    return (1.0f - f) * lookup[i] + f * lookup[i + 1];
}
} // namespace mivo
