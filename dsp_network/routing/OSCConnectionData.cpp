/*
 * Turns a script's settings object into checked connection settings and compares or queries them
 * afterwards. The constructor fills the fields, then the parameter ranges, and validates last; the
 * first failed check leaves its text in error, which isValid() reads. Addresses are brought to one
 * spelling at the end, so operator== can compare them as plain text. An OSC receiver and sender
 * take domain, addresses and ports from here, and getRangeFor() serves the per-parameter scaling.
 */
#include "dsp_network/routing/OSCConnectionData.h"

namespace scriptnode
{
namespace
{
bool isPortInRange (int port) noexcept { return port >= 1 && port <= 65535; }

/** The integer of a settings value; a text, a fraction or an out-of-range number gives min - 1. */
int readPort (const juce::var& v, int defaultValue)
{
    if (v.isVoid() || v.isUndefined())
        return defaultValue;

    // The lowest int is neither a port nor -1, so a target port given as text ends as an error
    // instead of being taken for receive-only.
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return std::numeric_limits<int>::min();

    const auto d = (double) v;

    // Tested before the cast, because converting a double that does not fit an int is undefined.
    // 9000.0 passes, 9000.5 does not.
    if (! std::isfinite (d) || d != std::floor (d) || std::abs (d) > 1.0e6)
        return std::numeric_limits<int>::min();

    return (int) d;
}
} // namespace

juce::String OSCConnectionData::normaliseAddress (const juce::String& address)
{
    const auto a = address.trim();

    if (a == "localhost")
        return loopbackAddress;

    const auto parts = juce::StringArray::fromTokens (a, ".", {});

    if (parts.size() != 4)
        return {};

    // Empty tokens are kept by the split, so "1..2.3" has four parts and fails here. The length
    // limit is tested before the number is read, which keeps getIntValue() far from overflow.
    for (const auto& p : parts)
        if (p.isEmpty() || p.length() > 3 || ! p.containsOnly ("0123456789") || p.getIntValue() > 255)
            return {};

    return a;
}

OSCConnectionData::OSCConnectionData (const juce::var& settings)
{
    const auto get = [&settings] (const char* key) { return settings.getProperty (juce::Identifier (key), juce::var()); };

    if (settings.hasProperty ("Domain"))
        domain = get ("Domain").toString();

    if (! domain.startsWith ("/"))
        domain = "/" + domain;

    // "osc/" becomes "/osc". An empty domain becomes "/" above and is empty again after this step,
    // so the length check below refuses it.
    if (domain.isNotEmpty() && domain.endsWith ("/"))
        domain = domain.upToLastOccurrenceOf ("/", false, false);

    if (settings.hasProperty ("SourceURL"))
        sourceURL = get ("SourceURL").toString();

    if (settings.hasProperty ("TargetURL"))
        targetURL = get ("TargetURL").toString();

    sourcePort = readPort (get ("SourcePort"), 9000);
    targetPort = readPort (get ("TargetPort"), -1);
    isReceiveOnly = targetPort == -1;

    const auto params = get ("Parameters");

    if (auto* obj = params.getDynamicObject())
    {
        for (const auto& nv : obj->getProperties())
        {
            const auto minValue = (double) nv.value.getProperty ("MinValue", 0.0);
            const auto maxValue = (double) nv.value.getProperty ("MaxValue", 1.0);

            // Equal limits leave no span to scale over. A minimum above the maximum is let
            // through.
            if (! std::isfinite (minValue) || ! std::isfinite (maxValue) || minValue == maxValue)
                error = "Illegal OSC parameter range: " + nv.name.toString();

            auto r = ParameterRange::fromDynamicObject (nv.value, ParameterRange::ValueTreeScheme);
            r.updateIdentityFlag();
            parameters.add ({ nv.name.toString(), r });
        }
    }

    // Settings come from scripts: anything the sockets would misread is refused here.
    if (error.isNotEmpty())
        return;

    if (normaliseAddress (sourceURL).isEmpty())
        error = "Illegal OSC source address: " + sourceURL;
    else if (! isReceiveOnly && normaliseAddress (targetURL).isEmpty())
        error = "Illegal OSC target address: " + targetURL;
    else if (! isPortInRange (sourcePort))
        error = "Illegal OSC source port: " + get ("SourcePort").toString();
    else if (! isReceiveOnly && ! isPortInRange (targetPort))
        error = "Illegal OSC target port: " + get ("TargetPort").toString();
    else if (domain.length() < 2 || domain.containsAnyOf (" #*,?[]{}"))
        error = "Illegal OSC domain: " + domain;

    if (error.isEmpty())
    {
        // "localhost" is stored as the loopback number, so both spellings compare equal later. A
        // receive-only connection keeps its target text as given.
        sourceURL = normaliseAddress (sourceURL);

        if (! isReceiveOnly)
            targetURL = normaliseAddress (targetURL);
    }
}

bool OSCConnectionData::operator== (const OSCConnectionData& other) const
{
    if (domain != other.domain || sourceURL != other.sourceURL || sourcePort != other.sourcePort
        || targetURL != other.targetURL || targetPort != other.targetPort || isReceiveOnly != other.isReceiveOnly)
        return false;

    // Stands in for the entries the shorter list lacks: an extra entry matters unless it is
    // unnamed with the plain 0..1 range. Entries are compared by position, so the same parameters
    // in another order count as different.
    const std::pair<juce::String, ParameterRange> empty { {}, ParameterRange (0.0, 1.0) };
    const auto n = juce::jmax (parameters.size(), other.parameters.size());

    for (int i = 0; i < n; ++i)
    {
        const auto& a = i < parameters.size() ? parameters.getReference (i) : empty;
        const auto& b = i < other.parameters.size() ? other.parameters.getReference (i) : empty;

        if (a.first != b.first)
            return false;

        const auto& ra = a.second;
        const auto& rb = b.second;

        if (ra.getStart() != rb.getStart() || ra.getEnd() != rb.getEnd() || ra.getSkew() != rb.getSkew()
            || ra.getInterval() != rb.getInterval() || ra.inverted != rb.inverted)
            return false;
    }

    return true;
}

// The first entry with the id wins. The pointer leads into parameters, so it must not outlive this
// object or a change of that array.
const ParameterRange* OSCConnectionData::getRangeFor (const juce::String& id) const
{
    for (const auto& p : parameters)
        if (p.first == id)
            return &p.second;

    return nullptr;
}
} // namespace scriptnode
