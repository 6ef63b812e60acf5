/*
 * Checks that interface components can serve as plugin parameters: each needs a non-empty ID of
 * its own, and moving one must not move another unless it is marked as a meta parameter. The meta
 * check records the other parameters' values, moves the component, compares, and puts its old
 * value back. Recording and comparing both go through forEachOtherPluginParameter, so they select
 * components by the same test.
 */
#include "controller/automation/PluginParameterValidation.h"

namespace mivo
{
// Returns false as soon as f returns false, and true when the loop reached the end.
bool PluginParameterValidation::forEachOtherPluginParameter(const Components& c, juce::DynamicObject& values,
                                                            const Callback& f, int skipIndex)
{
    for (int i = 0; i < c.getNumComponents(); ++i)
    {
        if (i == skipIndex)
            continue;

        if ((bool) c.getProperty(i, "saveInPreset") && (bool) c.getProperty(i, "isPluginParameter"))
            if (! f(values, i))
                return false;
    }

    return true;
}

juce::Result PluginParameterValidation::checkPluginParameterId(const Components& c, juce::StringArray& seenIds, int index)
{
    const auto id = c.getProperty(index, "pluginParameterName").toString();

    if (id.isEmpty())
        return juce::Result::fail(c.getName(index)
                                  + " has undefined pluginParameterName property but is defined as plugin parameter");

    // seenIds must be the same array for a whole run of checks. The comparison respects case, so
    // Gain and gain are two IDs.
    if (seenIds.contains(id))
        return juce::Result::fail(c.getName(index) + " has a duplicate plugin parameter ID");

    seenIds.add(id);
    return juce::Result::ok();
}

juce::Result PluginParameterValidation::checkMetaParameter(Components& c, int index, int waitMilliseconds)
{
    if ((bool) c.getProperty(index, "isMetaParameter"))
        return juce::Result::ok();

    juce::DynamicObject::Ptr recorded = new juce::DynamicObject();

    forEachOtherPluginParameter(c, *recorded, [&c](juce::DynamicObject& values, int i) {
        values.setProperty(c.getName(i), c.getValue(i));
        return true;
    }, index);

    const auto original = c.getValue(index);
    const double lo = c.getProperty(index, "min");
    // With min 5 and max 2 hi becomes 5, so the range is empty instead of negative.
    const double hi = juce::jmax(lo, (double) c.getProperty(index, "max"));
    double newValue = 0.0;

    switch (c.getKind(index))
    {
        case Kind::Slider:
        case Kind::Panel: newValue = lo + juce::Random::getSystemRandom().nextDouble() * (hi - lo); break;
        case Kind::Button: newValue = 1 - (int) original; break;
        case Kind::ComboBox:
        {
            // nextInt needs a bound above zero, so a limit of 1 is handled apart.
            const int limit = juce::jmax(1, (int) (double) c.getProperty(index, "max"));
            newValue = limit > 1 ? 1 + juce::Random::getSystemRandom().nextInt(limit - 1) : 1;
            break;
        }
        case Kind::Other: newValue = 0.0; break;
    }

    c.setValue(index, (float) newValue);

    // Gives changes that arrive from other threads time to show before the comparison.
    if (waitMilliseconds > 0)
        juce::Thread::sleep(waitMilliseconds);

    juce::String changed;

    // The first difference ends the loop, so the message names one component.
    forEachOtherPluginParameter(c, *recorded, [&c, &changed](juce::DynamicObject& values, int i) {
        if ((float) values.getProperty(c.getName(i)) != c.getValue(i))
        {
            changed = c.getName(i);
            return false;
        }

        return true;
    }, index);

    // The check must not leave the user's setting changed.
    c.setValue(index, original);

    if (changed.isNotEmpty())
        return juce::Result::fail(c.getName(index) + " changed " + changed + " without being marked as meta parameter");

    return juce::Result::ok();
}
} // namespace mivo
