#include "dsp_network/core/ParameterRange.h"

#include <cmath>

#include "toolkit/identifiers/IdentifierTable.h"

namespace scriptnode
{
namespace
{
const juce::Identifier& inverted_id()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Inverted");
    return id;
}

const juce::Identifier& value_id()
{
    static const juce::Identifier id = mivo::IdentifierTable::get("Value");
    return id;
}

struct SchemeIds
{
    const char* start;
    const char* end;
    const char* interval;
    const char* skew;
};

constexpr SchemeIds schemeIds[] = { { "MinValue", "MaxValue", "StepSize", "SkewFactor" },
                                    { "min", "max", "stepSize", "middlePosition" },
                                    { "Start", "End", "Interval", "Skew" },
                                    { "FullStart", "FullEnd", "Interval", "Skew" } };

bool isKnownScheme(int scheme) noexcept { return scheme >= 0 && scheme < (int) std::size(schemeIds); }

double proportion(double x) noexcept
{
    if (std::isnan(x))
        return 0.0;

    return juce::jlimit(0.0, 1.0, x);
}

bool isSkewed(double skew) noexcept { return skew != 1.0 && skew > 0.0; }

/** v minus its remainder by the interval: whole steps counted from 0, toward zero. Computed on the
    step count, so a value that is a whole number of steps (-50 in steps of 0.1) stays itself
    instead of losing a step to the rounding of fmod. */
double snapTowardZero(double v, double interval) noexcept
{
    auto steps = v / interval;
    const auto nearest = std::round(steps);

    if (std::abs(steps - nearest) <= 1e-9 * juce::jmax(1.0, std::abs(steps)))
        steps = nearest;

    return std::trunc(steps) * interval;
}
} // namespace

ParameterRange::ParameterRange(double start, double end, double interval, double skew, bool isInverted)
    : inverted(isInverted)
{
    // Set the fields directly: the range may come from data that NormalisableRange would assert on.
    rng.start = start;
    rng.end = end;
    rng.interval = interval;
    rng.skew = skew;
    updateIdentityFlag();
}

ParameterRange::ParameterRange(const juce::NormalisableRange<double>& r, bool isInverted) : rng(r), inverted(isInverted)
{
    updateIdentityFlag();
}

bool ParameterRange::isIdentity(const juce::NormalisableRange<double>& r) noexcept
{
    return r.start == 0.0 && r.end == 1.0 && r.skew == 1.0;
}

double ParameterRange::convertFrom0to1(double x, bool applyInversion) const noexcept
{
    if (identity)
        return x;

    x = proportion(x);

    if (applyInversion && inverted)
        x = 1.0 - x;

    const auto start = rng.start;
    const auto width = rng.end - rng.start;

    if (isSkewed(rng.skew))
        return start + width * std::exp(std::log(x) / rng.skew);

    auto v = start + width * x;

    if (rng.interval != 0.0)
    {
        // Snaps toward zero in steps counted from 0; the result stays inside the range.
        v = snapTowardZero(v, rng.interval);
        v = juce::jlimit(juce::jmin(rng.start, rng.end), juce::jmax(rng.start, rng.end), v);
    }

    return v;
}

double ParameterRange::convertTo0to1(double x, bool applyInversion) const noexcept
{
    if (identity)
        return x;

    const auto width = rng.end - rng.start;
    double n = 0.0;

    if (width != 0.0)
    {
        if (isSkewed(rng.skew))
            n = std::pow(proportion((x - rng.start) / width), rng.skew);
        else if (rng.interval == 0.0)
            n = proportion((x - rng.start) / width);
        else
            n = proportion((snapTowardZero(x, rng.interval) - rng.start) / width);
    }

    return (applyInversion && inverted) ? 1.0 - n : n;
}

void ParameterRange::setSkewForCentre(double centre) noexcept
{
    const auto p = (centre - rng.start) / (rng.end - rng.start);

    if (p > 0.0 && p < 1.0)
        rng.skew = std::log(0.5) / std::log(p);

    updateIdentityFlag();
}

juce::Array<juce::Identifier> ParameterRange::getPropertyIds(bool includeValue, int scheme)
{
    juce::Array<juce::Identifier> ids;

    if (isKnownScheme(scheme))
    {
        const auto& s = schemeIds[scheme];
        ids.add(s.start);
        ids.add(s.end);
        ids.add(s.interval);
        ids.add(s.skew);
    }

    if (includeValue)
        ids.add(value_id());

    return ids;
}

ParameterRange ParameterRange::fromValueTree(const juce::ValueTree& tree, int scheme)
{
    ParameterRange r;
    r.rng = {};

    if (! isKnownScheme(scheme))
    {
        r.updateIdentityFlag();
        return r;
    }

    const auto& ids = schemeIds[scheme];
    auto mn = (double) tree.getProperty(ids.start, 0.0);
    auto mx = (double) tree.getProperty(ids.end, 1.0);

    if (! std::isfinite(mn))
        mn = 0.0;

    if (! std::isfinite(mx))
        mx = 1.0;

    if (mn == mx)
        mx += 0.01;

    if (scheme != ValueTreeScheme)
        r.inverted = (bool) tree.getProperty(inverted_id(), false);
    else if (mn > mx)
    {
        r.inverted = true;
        std::swap(mn, mx);
    }

    r.rng.start = mn;
    r.rng.end = mx;

    const auto interval = (double) tree.getProperty(ids.interval, 0.0);
    r.rng.interval = std::isfinite(interval) ? juce::jlimit(0.0, 1.0, interval) : 0.0;

    // A missing skew means a linear range in every scheme.
    const auto skew = (double) tree.getProperty(ids.skew, 1.0);
    r.rng.skew = std::isfinite(skew) ? juce::jlimit(0.001, 100.0, skew) : 1.0;

    r.updateIdentityFlag();
    return r;
}

void ParameterRange::storeToValueTree(juce::ValueTree& tree, juce::UndoManager* um) const
{
    const auto& ids = schemeIds[ValueTreeScheme];
    tree.setProperty(ids.start, inverted ? rng.end : rng.start, um);
    tree.setProperty(ids.end, inverted ? rng.start : rng.end, um);
    tree.setProperty(ids.interval, rng.interval, um);
    tree.setProperty(ids.skew, rng.skew, um);
}

bool ParameterRange::isInvertedInTree(const juce::ValueTree& tree)
{
    const auto& ids = schemeIds[ValueTreeScheme];
    return (double) tree.getProperty(ids.end, 1.0) < (double) tree.getProperty(ids.start, 0.0);
}

void ParameterRange::removeRangeProperties(juce::ValueTree& tree, juce::UndoManager* um)
{
    for (const auto& id : getPropertyIds(false, ValueTreeScheme))
        tree.removeProperty(id, um);

    tree.removeProperty("Enabled", um);
}

bool ParameterRange::isRangeProperty(const juce::Identifier& id)
{
    return getPropertyIds(false, ValueTreeScheme).contains(id);
}

void ParameterRange::toDynamicObject(juce::var& object, int scheme) const
{
    if (! isKnownScheme(scheme))
        return;

    if (! object.isObject())
        object = juce::var(new juce::DynamicObject());

    auto* o = object.getDynamicObject();
    const auto& ids = schemeIds[scheme];

    if (scheme == ValueTreeScheme)
    {
        o->setProperty(ids.start, inverted ? rng.end : rng.start);
        o->setProperty(ids.end, inverted ? rng.start : rng.end);
    }
    else
    {
        o->setProperty(ids.start, rng.start);
        o->setProperty(ids.end, rng.end);
        o->setProperty(inverted_id(), inverted);
    }

    o->setProperty(ids.interval, rng.interval);
    o->setProperty(ids.skew, rng.skew);
}

ParameterRange ParameterRange::fromDynamicObject(const juce::var& object, int scheme)
{
    juce::ValueTree tree("Range");

    if (auto* o = object.getDynamicObject())
    {
        auto ids = getPropertyIds(false, scheme);

        if (scheme != ValueTreeScheme)
            ids.add(inverted_id());

        for (const auto& id : ids)
            if (o->hasProperty(id))
                tree.setProperty(id, o->getProperty(id), nullptr);
    }

    return fromValueTree(tree, scheme);
}

juce::String ParameterRange::toDisplayString() const
{
    int decimals = 0;

    // The interval may come from a file: only a positive, finite one tells the decimals, and
    // they stay within what a double can show.
    if (rng.interval != 0.0)
    {
        if (std::isfinite(rng.interval) && rng.interval > 0.0)
            decimals = juce::jlimit(0, 17, (int) -std::log10(rng.interval));
    }
    else
        decimals = (juce::jmax(rng.end, rng.start) - rng.start) <= 2.0 ? 2 : 1;

    auto format = [decimals](double v) { return decimals > 0 ? juce::String(v, decimals) : juce::String(v); };

    const auto first = inverted ? rng.end : rng.start;
    const auto last = inverted ? rng.start : rng.end;
    const auto middle = convertFrom0to1(0.5, true);

    return "[" + format(first) + " - " + format(middle) + " - " + format(last) + "]";
}

bool ParameterRange::operator==(const ParameterRange& other) const noexcept
{
    return rng.start == other.rng.start && rng.end == other.rng.end && rng.skew == other.rng.skew
           && rng.interval == other.rng.interval && inverted == other.inverted;
}

bool ParameterRange::equalsWithTolerance(const ParameterRange& a, const ParameterRange& b, double tolerance) noexcept
{
    if (a == b)
        return true;

    if (a.inverted != b.inverted)
        return false;

    const auto maxA = juce::jmax(a.rng.start, a.rng.end);
    const auto maxB = juce::jmax(b.rng.start, b.rng.end);

    const auto largest = juce::jmax(std::abs(a.rng.start - b.rng.start), std::abs(a.rng.skew - b.rng.skew),
                                    std::abs(a.rng.interval - b.rng.interval), std::abs(maxA - maxB));

    return std::abs(tolerance) > largest;
}
} // namespace scriptnode
