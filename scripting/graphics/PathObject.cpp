/*
 * Gives scripts one juce::Path to build, measure, load and store. The constructor registers the
 * script functions, whose lambdas hand most of the geometry to PathOperations, which works on a
 * plain juce::Path. Functions that change the path return undefined; the others leave it as it is
 * and return their result. They share the one path, so a call builds on what earlier calls left
 * until a clear or a load replaces it. Loads from bytes or text end in keepOnlyFinite.
 */
#include "scripting/graphics/PathObject.h"

#include "scripting/api/ScriptValueConverters.h"
#include "scripting/graphics/PathOperations.h"
#include "scripting/interpreter/data/ScriptGeometryHelpers.h"
#include "toolkit/complex_data/SafeBase64.h"

#include <cmath>

namespace mivo::ScriptingObjects
{
namespace
{
/** The most bytes of path data a text may carry: far more than any drawn path needs. */
constexpr size_t maxPathDataBytes = 16 * 1024 * 1024;

// The cast is unchecked: it holds because the lambdas that call this are registered by
// PathObject's own constructor. A function registered for another class must not use it.
juce::Path& pathOf(ApiClass* a)
{
    return static_cast<PathObject*>(a)->path;
}

juce::var done()
{
    return juce::var::undefined();
}

// Loaded data may hold any bytes: a path with a non-finite coordinate is dropped, so that no
// later fill converts one to an integer.
void keepOnlyFinite(juce::Path& p)
{
    for (juce::Path::Iterator it(p); it.next();)
    {
        // A line or sub-path start sets only the first pair. The other fields hold zero or values
        // of an earlier element that already passed, so testing all six rejects nothing extra.
        for (auto v : { it.x1, it.y1, it.x2, it.y2, it.x3, it.y3 })
        {
            if (!std::isfinite(v))
            {
                // One bad coordinate drops the whole path. The return must follow at once, because
                // the iterator walks the path that was just cleared.
                p.clear();
                return;
            }
        }
    }

    // Finite points can still span more than a float holds: the extent would be infinite for
    // everything that measures, scales or fills the path.
    const auto bounds = p.getBounds();

    // For example, x values of -3e38 and 3e38 are both finite, but the width of 6e38 exceeds the
    // float maximum of about 3.4e38 and becomes infinite.
    if (!std::isfinite(bounds.getWidth()) || !std::isfinite(bounds.getHeight()))
        p.clear();
}
} // namespace

PathObject::PathObject(ScriptEngineOwner* owner) : ConstScriptingObject(owner, 0)
{
    using namespace PathOperations;
    using ScriptValueHelpers::toFiniteFloat;
    using V = juce::var;

    // Registration order is the script's function order.
    addFunction1("loadFromData", [](ApiClass* a, V d) { static_cast<PathObject*>(a)->loadFromData(d); return done(); });
    addFunction0("closeSubPath", [](ApiClass* a) { pathOf(a).closeSubPath(); return done(); });
    addFunction0("clear", [](ApiClass* a) { pathOf(a).clear(); return done(); });
    addFunction2("startNewSubPath", [](ApiClass* a, V x, V y) { startNewSubPath(pathOf(a), x, y); return done(); });
    addFunction2("lineTo", [](ApiClass* a, V x, V y) { lineTo(pathOf(a), x, y); return done(); });
    addFunction4("quadraticTo", [](ApiClass* a, V cx, V cy, V x, V y) {
        pathOf(a).quadraticTo(toFiniteFloat(cx), toFiniteFloat(cy), toFiniteFloat(x), toFiniteFloat(y));
        return done();
    });
    addFunction4("cubicTo", [](ApiClass* a, V c1, V c2, V x, V y) { cubicTo(pathOf(a), c1, c2, x, y); return done(); });
    addFunction4("addQuadrilateral", [](ApiClass* a, V p1, V p2, V p3, V p4) {
        addQuadrilateral(pathOf(a), p1, p2, p3, p4);
        return done();
    });
    addFunction3("addArc", [](ApiClass* a, V r, V from, V to) { addArc(pathOf(a), r, from, to); return done(); });
    addFunction1("addEllipse", [](ApiClass* a, V r) { addEllipse(pathOf(a), r); return done(); });
    addFunction1("addRectangle", [](ApiClass* a, V r) { addRectangle(pathOf(a), r); return done(); });
    addFunction2("addRoundedRectangle", [](ApiClass* a, V r, V c) { addRoundedRectangle(pathOf(a), r, c); return done(); });
    addFunction3("addRoundedRectangleCustomisable", [](ApiClass* a, V r, V c, V curves) {
        addRoundedRectangleCustomisable(pathOf(a), r, c, curves);
        return done();
    });
    addFunction3("addTriangle", [](ApiClass* a, V p1, V p2, V p3) { addTriangle(pathOf(a), p1, p2, p3); return done(); });
    addFunction4("addPolygon", [](ApiClass* a, V c, V n, V r, V an) { addPolygon(pathOf(a), c, n, r, an); return done(); });
    addFunction5("addArrow", [](ApiClass* a, V s, V e, V t, V w, V l) { addArrow(pathOf(a), s, e, t, w, l); return done(); });
    addFunction5("addStar", [](ApiClass* a, V c, V n, V i, V o, V an) { addStar(pathOf(a), c, n, i, o, an); return done(); });
    addFunction5("scaleToFit", [](ApiClass* a, V x, V y, V w, V h, V keep) {
        scaleToFit(pathOf(a), x, y, w, h, static_cast<bool>(keep));
        return done();
    });
    // JUCE returns the rounded path as a new one, which replaces the old: the sharp corners are
    // lost, and a second call works on the rounded shape.
    addFunction1("roundCorners", [](ApiClass* a, V r) {
        auto& p = pathOf(a);
        p = p.createPathWithRoundedCorners(toFiniteFloat(r));
        return done();
    });
    addFunction1("getPointOnPath", [](ApiClass* a, V d) { return getPointOnPath(pathOf(a), d); });
    addFunction3("getIntersection", [](ApiClass* a, V s, V e, V keep) {
        return getIntersection(pathOf(a), s, e, static_cast<bool>(keep));
    });
    addFunction1("contains", [](ApiClass* a, V point) {
        return V(pathOf(a).contains(ScriptValueHelpers::varToPoint(point), 1.0f));
    });
    addFunction1("getBounds", [](ApiClass* a, V s) { return getBounds(pathOf(a), s); });
    addFunction0("getLength", [](ApiClass* a) { return V(getLength(pathOf(a))); });
    addFunction2("createStrokedPath", [](ApiClass* a, V s, V d) {
        return static_cast<PathObject*>(a)->createStrokedPath(s, d);
    });
    addFunction0("toString", [](ApiClass* a) { return V(pathOf(a).toString()); });
    // Reads the text form that toString writes, not the base-64 form of loadFromData. The old path
    // goes even when the text yields nothing.
    addFunction1("fromString", [](ApiClass* a, V s) {
        auto& p = pathOf(a);
        p.clear();
        p.restoreFromString(s.toString());
        keepOnlyFinite(p);
        return done();
    });
}

void PathObject::loadFromData(const juce::var& data)
{
    if (data.isString())
    {
        // A script's text: its byte count is checked before anything is allocated for it.
        juce::MemoryBlock mb;

        // A failed decode returns before the path is touched, so the script keeps its previous
        // shape.
        if (! SafeBase64::decode(data.toString(), maxPathDataBytes, mb))
        {
            reportScriptError("loadFromData(): the text is no base-64 path data");
            return;
        }

        // JUCE appends loaded data to what the path holds, so without this clear the old shape
        // would stay beside the new one.
        path.clear();
        path.loadPathFromData(mb.getData(), mb.getSize());
        keepOnlyFinite(path);
    }
    else if (const auto* bytes = data.getArray())
    {
        juce::MemoryBlock mb(static_cast<size_t>(bytes->size()));

        // The cast to a byte keeps the low eight bits: 300 is stored as 44 and -1 as 255.
        for (int i = 0; i < bytes->size(); ++i)
            static_cast<juce::uint8*>(mb.getData())[i] =
                static_cast<juce::uint8>(ScriptValueHelpers::toIntSafe(static_cast<double>(bytes->getReference(i))));

        path.clear();
        path.loadPathFromData(mb.getData(), mb.getSize());
        keepOnlyFinite(path);
    }
    else if (auto* other = fromVar(data))
    {
        path = other->path;
    }
}

juce::var PathObject::createStrokedPath(const juce::var& strokeData, const juce::var& dotData) const
{
    // The counted pointer owns the new object while it is filled; the returned var takes its own
    // reference, which keeps the object alive once this pointer is gone.
    Ptr stroked = new PathObject(getScriptProcessor());
    stroked->path = PathOperations::createStrokedPath(path, ScriptValueHelpers::varToStrokeType(strokeData), dotData);
    return juce::var(stroked.get());
}
} // namespace mivo::ScriptingObjects
