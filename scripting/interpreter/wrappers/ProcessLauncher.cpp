#include "scripting/interpreter/wrappers/ProcessLauncher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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
std::mutex runningLock;
std::vector<pid_t> runningProcesses;

/** The command as the null-terminated argument vector that posix_spawnp takes; it owns the texts. */
struct ArgumentVector
{
    explicit ArgumentVector(const juce::StringArray& command)
    {
        for (auto& s : command)
            strings.push_back(s.toStdString());

        for (auto& s : strings)
            pointers.push_back(s.data());

        pointers.push_back(nullptr);
    }

    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

/** Starts the command detached from our streams (/dev/null for all three), searching PATH for a
    bare program name. Unlike a fork and exec, posix_spawn tells when the program could not be
    executed, so a failed start answers false instead of looking like a launch. */
bool spawnDetached(const juce::StringArray& command)
{
    if (command.isEmpty() || command[0].isEmpty())
        return false;

    ArgumentVector argv(command);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

    pid_t child = 0;
    const auto rc = ::posix_spawnp(&child, argv.pointers[0], &actions, nullptr, argv.pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    const std::lock_guard<std::mutex> sl(runningLock);

    // Earlier launches that have finished are reaped, so no zombie stays behind.
    runningProcesses.erase(std::remove_if(runningProcesses.begin(), runningProcesses.end(),
                                          [](pid_t p) {
                                              int status = 0;
                                              return ::waitpid(p, &status, WNOHANG) != 0;
                                          }),
                           runningProcesses.end());

    if (rc != 0)
        return false;

    runningProcesses.push_back(child);
    return true;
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
    return spawnDetached(buildCommand(file, parameterText));
}

bool ProcessLauncher::openWithXdgOpen(const juce::String& target)
{
    return target.isNotEmpty() && spawnDetached({ "xdg-open", target });
}

bool ProcessLauncher::revealToUser(const juce::File& file)
{
    if (! file.exists())
        return false;

    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    return spawnDetached({ "xdg-open", folder.getFullPathName() });
}
} // namespace mivo

//==============================================================================
namespace mivo
{
PipedChildProcess::~PipedChildProcess()
{
    if (pid.load() > 0)
    {
        kill();
        waitForExitCode();
    }

    if (readEnd >= 0)
        ::close(readEnd);
}

bool PipedChildProcess::start(const juce::StringArray& command)
{
    if (command.isEmpty() || pid.load() != 0)
        return false;

    int fds[2];

    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);

    ArgumentVector argv(command);

    pid_t child = 0;
    const int result = ::posix_spawnp(&child, argv.pointers[0], &actions, nullptr, argv.pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);

    if (result != 0)
    {
        ::close(fds[0]);
        return false;
    }

    readEnd = fds[0];
    pid.store(child);
    return true;
}

int PipedChildProcess::read(char* dest, int maxBytes, int timeoutMs)
{
    if (readEnd < 0)
        return -1;

    pollfd p { readEnd, POLLIN, 0 };
    const int ready = ::poll(&p, 1, timeoutMs);

    if (ready == 0 || (ready < 0 && errno == EINTR))
        return 0;

    if (ready < 0)
        return -1;

    const auto n = ::read(readEnd, dest, (size_t) maxBytes);

    if (n < 0)
        return errno == EINTR || errno == EAGAIN ? 0 : -1;

    return n == 0 ? -1 : (int) n;
}

void PipedChildProcess::kill()
{
    // Under the lock of the reaping, so the signal never reaches a reused process id.
    std::lock_guard<std::mutex> sl(reapLock);

    if (const int p = pid.load(); p > 0 && ! reaped && ! killed.exchange(true))
        ::kill(p, SIGKILL);
}

int PipedChildProcess::waitForExitCode()
{
    const int p = pid.load();

    if (p <= 0)
        return noExitCode;

    for (;;)
    {
        {
            std::lock_guard<std::mutex> sl(reapLock);

            if (reaped)
                return exitCode;

            int status = 0;
            const pid_t r = ::waitpid(p, &status, WNOHANG);

            if (r == p || (r < 0 && errno != EINTR))
            {
                reaped = true;
                exitCode = r == p && WIFEXITED(status) && ! killed.load() ? WEXITSTATUS(status) : noExitCode;
                return exitCode;
            }
        }

        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
} // namespace mivo
