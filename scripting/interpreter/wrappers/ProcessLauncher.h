#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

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

    /** Starts the command without a shell; false when it does not exist or could not be executed.
        Finished processes of earlier launches are reaped on each call. */
    static bool startAsProcess(const juce::File& file, const juce::String& parameterText);

    /** Opens the folder that holds a file (or the folder itself) with "xdg-open"; false when
        nothing is there or the opener could not be executed. */
    static bool revealToUser(const juce::File& file);

    /** Hands one text (a web address or a path) to "xdg-open" as its only argument, detached;
        false when the opener could not be executed. */
    static bool openWithXdgOpen(const juce::String& target);

    /** Starts an argument list and hands the process to the caller (tests wait on it). */
    static std::unique_ptr<juce::ChildProcess> launch(const juce::StringArray& command);
};

/** A child process started from an argument list (no shell) whose standard output and error
    arrive through one pipe. Unlike juce::ChildProcess it reads with a time-out, so a silent child
    never holds up the reader, and it tells a death by signal from a normal exit. kill() may be
    called from another thread while one thread reads.
*/
class PipedChildProcess
{
public:
    /** The exit code of a child that did not start, was killed or died by a signal. */
    static constexpr int noExitCode = -1;

    PipedChildProcess() = default;
    ~PipedChildProcess();

    /** False when the list is empty or the program could not be started. */
    bool start(const juce::StringArray& command);

    /** Waits up to timeoutMs for output: the bytes read (at most maxBytes), 0 when there was none
        in time, -1 once the output has ended. */
    int read(char* dest, int maxBytes, int timeoutMs);

    /** Sends SIGKILL; the next reads see the end of the output. */
    void kill();

    bool wasKilled() const noexcept { return killed.load(); }

    /** Reaps the child (waiting for it): its exit code, or noExitCode for a child that did not
        start, was killed or ended by a signal. */
    int waitForExitCode();

private:
    std::atomic<int> pid { 0 };
    int readEnd = -1;
    std::atomic<bool> killed { false };
    std::mutex reapLock;
    bool reaped = false;
    int exitCode = noExitCode;

    JUCE_DECLARE_NON_COPYABLE(PipedChildProcess)
};
} // namespace mivo
