#pragma once

#include "integration/HostRun.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace mivo::test
{
/** Replies of the host's probe and until lines, by request, in their order. */
struct HostRecord
{
    explicit HostRecord(juce::StringArray lines) : output(std::move(lines)) {}

    juce::StringArray replies(const juce::String& request) const
    {
        juce::StringArray result;

        for (const auto& line : output)
        {
            if (line.startsWith("probe: " + request + " -> ")
                || (request.startsWith("param ") && line.startsWith("param: " + request.substring(6) + " -> "))
                || (request.startsWith("gestures ") && line.startsWith("gestures: " + request.substring(9) + " -> ")))
                result.add(line.fromFirstOccurrenceOf(" -> ", false, false));
            else if (line.startsWith("until: " + request + " ") && line.contains(" -> "))
                result.add(line.fromFirstOccurrenceOf(" -> ", false, false).upToLastOccurrenceOf(" (", false, false));
        }

        return result;
    }

    juce::String reply(const juce::String& request, int occurrence = 0) const { return replies(request)[occurrence]; }

    /** Every until step got its answer in time. */
    bool allMet() const
    {
        for (const auto& line : output)
            if (line.startsWith("until: ") && ! line.endsWith("(met)"))
                return false;

        return true;
    }

    juce::String text() const { return output.joinIntoString("\n"); }

    juce::StringArray output;
};

/** Runs the test host on the bundle with the editor open and the steps (written into the folder),
    with the options; checks that it ended well, met every until step and that no script error was
    reported from the creation to the last step. */
inline HostRecord runEditorSteps(const juce::File& folder, juce::StringArray steps, const juce::StringArray& options,
                                 double rate = 48000.0)
{
    steps.add("probe errors");
    const auto file = folder.getNonexistentChildFile("steps", ".txt");
    EXPECT_TRUE(file.replaceWithText(steps.joinIntoString("\n")));

    juce::StringArray args { "--rate", juce::String(rate), "--block", "512", "--editor", "--ui", file.getFullPathName() };
    args.addArray(options);
    int exitCode = -1;
    HostRecord record(runHostOnBundle(args, exitCode));
    EXPECT_EQ(exitCode, 0) << record.text();
    EXPECT_TRUE(record.allMet()) << record.text();
    EXPECT_EQ(record.reply("errors"), "0") << record.text();
    return record;
}
} // namespace mivo::test
