#include "EmulatorProcess.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

EmulatorProcess::~EmulatorProcess()
{
    Stop();
}

bool EmulatorProcess::Start (const juce::String& program, juce::String& error)
{
    int toChild[2], fromChild[2];

    if (pipe (toChild) != 0 || pipe (fromChild) != 0)
    {
        error = "cannot make pipes";
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);

    for (auto fd : { toChild[0], toChild[1], fromChild[0], fromChild[1] })
        posix_spawn_file_actions_addclose (&actions, fd);

    const auto path = program.toStdString();
    char* argv[] = { const_cast<char*> (path.c_str()), nullptr };
    pid_t pid = -1;
    const auto failed = posix_spawnp (&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy (&actions);

    close (toChild[0]);
    close (fromChild[1]);
    mToChild = toChild[1];
    mFromChild = fromChild[0];

    if (failed != 0)
    {
        error = "cannot start " + program;
        Stop();
        return false;
    }

    // A write to an emulator that has gone must fail, not end the rehearsal.
    std::signal (SIGPIPE, SIG_IGN);
    mPid = pid;

    juce::String line;

    if (! ReadLine (line, 20000) || line != "ready")
    {
        error = program + " did not get ready" + (line.isNotEmpty() ? ": " + line : juce::String());
        Stop();
        return false;
    }

    return true;
}

bool EmulatorProcess::Command (const juce::String& command, int timeoutMs, juce::String& error)
{
    const auto text = command.toStdString() + "\n";

    if (mToChild < 0 || write (mToChild, text.data(), text.size()) != (ssize_t) text.size())
    {
        error = "the emulator has gone";
        return false;
    }

    juce::String answer;

    if (! ReadLine (answer, timeoutMs))
    {
        error = "no answer to " + command.quoted();
        return false;
    }

    if (answer != "ok")
    {
        error = answer;
        return false;
    }

    return true;
}

bool EmulatorProcess::ReadLine (juce::String& line, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        const auto newline = mPending.find ('\n');

        if (newline != std::string::npos)
        {
            line = juce::String (mPending.substr (0, newline)).trim();
            mPending.erase (0, newline + 1);
            return true;
        }

        const auto now = juce::Time::getMillisecondCounter();

        if (mFromChild < 0 || now >= end)
            return false;

        pollfd fd { mFromChild, POLLIN, 0 };

        if (poll (&fd, 1, (int) (end - now)) <= 0)
            continue;

        char buffer[256];
        const auto got = read (mFromChild, buffer, sizeof (buffer));

        if (got <= 0)
            return false;

        mPending.append (buffer, (size_t) got);
    }
}

void EmulatorProcess::Stop()
{
    if (mToChild >= 0)
    {
        const char quit[] = "quit\n";
        juce::ignoreUnused (write (mToChild, quit, sizeof (quit) - 1));
        close (mToChild);
        mToChild = -1;
    }

    if (mPid > 0)
    {
        int status = 0;
        bool ended = false;

        for (int i = 0; i < 100 && ! ended; ++i)
        {
            ended = waitpid (mPid, &status, WNOHANG) == mPid;

            if (! ended)
                juce::Thread::sleep (20);
        }

        if (! ended)
        {
            kill (mPid, SIGKILL);
            waitpid (mPid, &status, 0);
        }

        mPid = -1;
    }

    if (mFromChild >= 0)
    {
        close (mFromChild);
        mFromChild = -1;
    }
}
