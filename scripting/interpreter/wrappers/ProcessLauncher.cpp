#include "scripting/interpreter/wrappers/ProcessLauncher.h"

#include <unistd.h>

namespace mivo
{
juce::StringArray ProcessLauncher::splitArguments(const juce::String& parameterText)
{
    juce::StringArray args;
    juce::String current;
    bool inToken = false;
    juce::juce_wchar quote = 0;

    for (auto p = parameterText.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
            else if (c == '\\' && quote == '"' && ! p.isEmpty())
                current << p.getAndAdvance();
            else
                current << c;

            continue;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
            inToken = true;
        }
        else if (c == '\\' && ! p.isEmpty())
        {
            current << p.getAndAdvance();
            inToken = true;
        }
        else if (juce::CharacterFunctions::isWhitespace(c))
        {
            if (inToken)
                args.add(current);

            current.clear();
            inToken = false;
        }
        else
        {
            current << c;
            inToken = true;
        }
    }

    if (inToken)
        args.add(current);

    return args;
}

juce::StringArray ProcessLauncher::buildCommand(const juce::File& file, const juce::String& parameterText)
{
    if (file.getFullPathName().isEmpty() || ! file.exists())
        return {};

    const auto path = file.getFullPathName();

    if (file.existsAsFile() && ::access(path.toRawUTF8(), X_OK) == 0)
    {
        juce::StringArray command { path };
        command.addArray(splitArguments(parameterText));
        return command;
    }

    return { "xdg-open", path };
}

namespace
{
juce::CriticalSection runningLock;
std::vector<std::unique_ptr<juce::ChildProcess>> runningProcesses;

void keepUntilFinished(std::unique_ptr<juce::ChildProcess> process)
{
    const juce::ScopedLock sl(runningLock);

    // isRunning() reaps a finished child, so no zombie stays behind.
    runningProcesses.erase(std::remove_if(runningProcesses.begin(), runningProcesses.end(),
                                          [](const auto& p) { return ! p->isRunning(); }),
                           runningProcesses.end());

    if (process != nullptr)
        runningProcesses.push_back(std::move(process));
}
} // namespace

std::unique_ptr<juce::ChildProcess> ProcessLauncher::launch(const juce::StringArray& command)
{
    if (command.isEmpty())
        return nullptr;

    auto process = std::make_unique<juce::ChildProcess>();

    // No streams: output goes to /dev/null, so nothing blocks on a pipe nobody reads.
    if (! process->start(command, 0))
        return nullptr;

    return process;
}

bool ProcessLauncher::startAsProcess(const juce::File& file, const juce::String& parameterText)
{
    auto process = launch(buildCommand(file, parameterText));

    if (process == nullptr)
        return false;

    keepUntilFinished(std::move(process));
    return true;
}

bool ProcessLauncher::revealToUser(const juce::File& file)
{
    if (! file.exists())
        return false;

    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    auto process = launch({ "xdg-open", folder.getFullPathName() });

    if (process == nullptr)
        return false;

    keepUntilFinished(std::move(process));
    return true;
}
} // namespace mivo
