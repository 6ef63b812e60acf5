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
} // namespace

// The product's own list is that of its custom automation slots open to hosts and its interface
// controls marked as plug-in parameters, in that order; it ships neither yet. After it come the
// bypass VST3 requires and the wrapper's MIDI controller entries, through which VST3 hosts
// deliver controllers, pitch bend and aftertouch.
TEST(HostParameterList, TheHostSeesTheProductsListThenBypassThenControllerEntries)
{
    int exitCode = -1;
    const auto lines = mivo::test::runHostOnBundle({ "--seconds", "0.05", "--list-parameters" }, exitCode);
    SCOPED_TRACE(lines.joinIntoString("\n").toStdString());
    ASSERT_EQ(exitCode, 0);

    const int numOwn = valueOf(lines, "plug-in parameters").getIntValue();
    EXPECT_EQ(valueOf(lines, "plug-in parameters"), "0");
    EXPECT_EQ(valueOf(lines, "bypass parameter"), "Bypass");
    EXPECT_EQ(valueOf(lines, "midi controller parameters").getIntValue(), numMidiChannels * numControllerEntries);

    juce::StringArray listed;

    for (const auto& l : lines)
        if (l.startsWith("parameter ") && ! l.startsWith("parameters"))
            listed.add(l);

    const int total = valueOf(lines, "parameters").getIntValue();
    ASSERT_EQ(listed.size(), total);
    ASSERT_EQ(total, numOwn + 1 + numMidiChannels * numControllerEntries);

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

    EXPECT_EQ(listed, juce::StringArray({ "parameter 0: Bypass = Off" }));
}
