#include <gtest/gtest.h>

#include "integration/HostRun.h"

#include <juce_core/juce_core.h>

namespace
{
juce::String valueOf(const juce::StringArray& lines, const juce::String& key)
{
    for (const auto& l : lines)
        if (l.startsWith(key + ": "))
            return l.fromFirstOccurrenceOf(": ", false, false);

    return {};
}

constexpr int numMidiChannels = 16;
constexpr int numControllerEntries = 130; // 0-127, aftertouch, pitch bend

/** The interface's controls marked as plug-in parameters, in component order: the sample range,
    the master faders, then per slot its bypass and its five knobs (named by their place while the
    slot is empty). */
juce::StringArray productParameterNames()
{
    juce::StringArray names { "Sample Start", "Sample End", "Sample Loop", "Master Gain", "Master Width" };

    for (int slot = 1; slot <= 9; ++slot)
    {
        names.add("Slot " + juce::String(slot) + " Bypass");

        for (int knob = 1; knob <= 5; ++knob)
            names.add("Slot " + juce::String(slot) + " Knob " + juce::String(knob));
    }

    return names;
}
} // namespace

// The product's own list is that of its custom automation slots open to hosts (it ships none) and
// its interface controls marked as plug-in parameters, in that order. After it come the bypass
// VST3 requires and the wrapper's MIDI controller entries, through which VST3 hosts deliver
// controllers, pitch bend and aftertouch.
TEST(HostParameterList, TheHostSeesTheProductsListThenBypassThenControllerEntries)
{
    int exitCode = -1;
    const auto lines = mivo::test::runHostOnBundle({ "--seconds", "0.05", "--list-parameters" }, exitCode);
    SCOPED_TRACE(lines.joinIntoString("\n").toStdString());
    ASSERT_EQ(exitCode, 0);

    const int numOwn = valueOf(lines, "plug-in parameters").getIntValue();
    EXPECT_EQ(numOwn, productParameterNames().size());
    EXPECT_EQ(valueOf(lines, "bypass parameter"), "Bypass");
    EXPECT_EQ(valueOf(lines, "midi controller parameters").getIntValue(), numMidiChannels * numControllerEntries);

    juce::StringArray listed;

    for (const auto& l : lines)
        if (l.startsWith("parameter ") && ! l.startsWith("parameters"))
            listed.add(l);

    const int total = valueOf(lines, "parameters").getIntValue();
    ASSERT_EQ(listed.size(), total);
    ASSERT_EQ(total, numOwn + 1 + numMidiChannels * numControllerEntries);

    for (int i = 0; i < numOwn; ++i)
        EXPECT_TRUE(listed[i].startsWith("parameter " + juce::String(i) + ": " + productParameterNames()[i] + " = ")) << listed[i];

    EXPECT_TRUE(listed[numOwn].startsWith("parameter " + juce::String(numOwn) + ": Bypass")) << listed[numOwn];

    int index = numOwn + 1;

    for (int channel = 0; channel < numMidiChannels; ++channel)
    {
        for (int controller = 0; controller < numControllerEntries; ++controller, ++index)
        {
            const auto& l = listed[index];
            const auto expectedStart = "parameter " + juce::String(index) + ": MIDI CC " + juce::String(channel) + "|"
                                       + juce::String(controller) + " = ";

            if (! l.startsWith(expectedStart) || ! l.endsWith("(not automatable)"))
            {
                ADD_FAILURE() << "entry " << index << ": " << l;
                return;
            }
        }
    }
}

TEST(HostParameterList, TheDefaultDescriptionShowsOnlyTheProductsParametersAndTheBypass)
{
    int exitCode = -1;
    const auto lines = mivo::test::runHostOnBundle({ "--seconds", "0.05" }, exitCode);
    SCOPED_TRACE(lines.joinIntoString("\n").toStdString());
    ASSERT_EQ(exitCode, 0);

    juce::StringArray listed;

    for (const auto& l : lines)
        if (l.startsWith("parameter ") && ! l.startsWith("parameters"))
            listed.add(l);

    const auto names = productParameterNames();
    ASSERT_EQ(listed.size(), names.size() + 1) << listed.joinIntoString("\n");

    for (int i = 0; i < names.size(); ++i)
        EXPECT_TRUE(listed[i].startsWith("parameter " + juce::String(i) + ": " + names[i] + " = ")) << listed[i];

    EXPECT_EQ(listed[names.size()], "parameter " + juce::String(names.size()) + ": Bypass = Off");
}
