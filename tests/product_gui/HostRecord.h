#pragma once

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
} // namespace mivo::test
