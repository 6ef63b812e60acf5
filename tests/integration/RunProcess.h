#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mivo::test
{
/** Runs a program and collects its output (stdout and stderr) to the end.

    juce::ChildProcess cannot tell how a child ended: one killed by a signal reads as exit code 0,
    and a read that fails ends its output early. Here the output is read until the child closes it,
    the child is reaped with a blocking wait, and a signal, a time-out or a failed start comes back
    as a line of its own ("host: ...") with an exit code that is never 0. */
inline juce::StringArray runProcess(const juce::StringArray& args, int& exitCode, int timeoutSeconds = 600)
{
    exitCode = -1;

    if (args.isEmpty())
        return { "host: nothing to run" };

    int fds[2];

    if (pipe2(fds, O_CLOEXEC) != 0)
        return { "host: no pipe: " + juce::String(std::strerror(errno)) };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);

    std::vector<std::string> storage;
    for (const auto& a : args)
        storage.push_back(a.toStdString());

    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);

    if (spawned != 0)
    {
        close(fds[0]);
        return { "host: cannot start " + args[0] + ": " + juce::String(std::strerror(spawned)) };
    }

    std::string output;
    juce::String problem;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0;

    for (;;)
    {
        const auto left = (int) juce::jmax(0.0, deadline - juce::Time::getMillisecondCounterHiRes());
        pollfd p { fds[0], POLLIN, 0 };
        const int ready = poll(&p, 1, left);

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready == 0)
        {
            kill(pid, SIGKILL);
            problem = "host: no end after " + juce::String(timeoutSeconds) + " s, killed";
            break;
        }

        char buffer[4096];
        const auto n = read(fds[0], buffer, sizeof(buffer));

        if (n > 0)
            output.append(buffer, (size_t) n);
        else if (n == 0)
            break;
        else if (errno != EINTR && errno != EAGAIN)
        {
            problem = "host: reading its output failed: " + juce::String(std::strerror(errno)) + ", killed";
            kill(pid, SIGKILL);
            break;
        }
    }

    close(fds[0]);

    int status = 0;
    pid_t reaped;

    do
        reaped = waitpid(pid, &status, 0);
    while (reaped < 0 && errno == EINTR);

    auto lines = juce::StringArray::fromLines(juce::String::fromUTF8(output.data(), (int) output.size()));
    lines.removeEmptyStrings();

    if (reaped != pid)
        lines.add("host: its end could not be read: " + juce::String(std::strerror(errno)));
    else if (WIFEXITED(status))
        exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
    {
        exitCode = 128 + WTERMSIG(status);
        lines.add("host: ended by signal " + juce::String(WTERMSIG(status)) + " (" + juce::String(strsignal(WTERMSIG(status))) + ")");
    }

    if (problem.isNotEmpty())
    {
        lines.add(problem);
        exitCode = exitCode == 0 ? -1 : exitCode;
    }

    return lines;
}
} // namespace mivo::test
