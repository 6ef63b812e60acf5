#pragma once

#include <juce_core/juce_core.h>

namespace mivo
{
/** Starts files as processes without a shell: the program and every argument are separate
    entries of an argument list, so quotes, "$(...)", backticks and ";" in a script's text
    stay plain characters.
*/
struct ProcessLauncher
{
    /** Splits a parameter text at blanks; "double" or 'single' quotes group blanks, a
        backslash outside single quotes takes the next character as it is. */
    static juce::StringArray splitArguments(const juce::String& parameterText);

    /** An executable file runs with the parsed parameters; any other file or folder is
        handed to "xdg-open" as its one argument. Empty for a path that does not exist. */
    static juce::StringArray buildCommand(const juce::File& file, const juce::String& parameterText);

    /** Starts the command without a shell; false when it does not exist or could not start.
        Finished processes of earlier launches are reaped on each call. */
    static bool startAsProcess(const juce::File& file, const juce::String& parameterText);

    /** Opens the folder that holds a file (or the folder itself) with "xdg-open". */
    static bool revealToUser(const juce::File& file);

    /** Starts an argument list and hands the process to the caller (tests wait on it). */
    static std::unique_ptr<juce::ChildProcess> launch(const juce::StringArray& command);
};
} // namespace mivo
