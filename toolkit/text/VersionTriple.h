#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** A version text of the form major.minor.patch ("1.2.3", also "v1.2.3"), as expansions, user
    presets, updates and scripts write it. */
struct VersionTriple
{
    VersionTriple() = default;

    /** Parses the text into a fresh triple, so an invalid text holds 0, 0, 0. */
    explicit VersionTriple(const juce::String& text) { parse(text); }

    /** Removes every "v" and "V" and splits the rest at ".": exactly three parts give major,
        minor and patch from their leading digits (none gives 0) and make the triple valid.
        Any other text leaves it invalid and keeps the numbers it held. */
    void parse(const juce::String& text);

    /** Compares the numbers only (validity is the caller's question). */
    bool operator<(const VersionTriple& other) const noexcept;
    bool operator==(const VersionTriple& other) const noexcept;
    bool operator!=(const VersionTriple& other) const noexcept { return !(*this == other); }

    bool valid = false;
    int major = 0;
    int minor = 0;
    int patch = 0;
};

/** The name other parts of the engine use for the same parser. */
using VersionNumber = VersionTriple;
} // namespace mivo
