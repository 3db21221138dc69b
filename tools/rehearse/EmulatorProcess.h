#pragma once

#include <juce_core/juce_core.h>

/**
    A device emulator running as a child process, spoken to a line at a time: commands go to its
    standard input, answers come from its standard output. POSIX only.
*/
class EmulatorProcess
{
public:
    EmulatorProcess() = default;

    /** Ends the process if it still runs: "quit", then a kill if it does not leave. */
    ~EmulatorProcess();

    /** Starts the program (a path, or a name looked up in PATH) and waits for the line "ready". */
    bool Start (const juce::String& program, juce::String& error);

    /** Sends a command and waits for its answer line; true when the answer is "ok". */
    bool Command (const juce::String& command, int timeoutMs, juce::String& error);

    void Stop();

private:
    bool ReadLine (juce::String& line, int timeoutMs);

    int mPid = -1;
    int mToChild = -1;
    int mFromChild = -1;
    std::string mPending;

    JUCE_DECLARE_NON_COPYABLE (EmulatorProcess)
};
