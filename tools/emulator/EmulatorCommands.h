#pragma once

#include "tools/emulator/EmulatorReport.h"

/**
    The conversation of an emulator process with the rehearsal: it says "ready", then takes one
    command a line on standard input and answers each with "ok" (or "error: ..."):
      clear                forget what the ports took so far
      unplug PORT PIECES   take the whole device away once port 0, 1 or 2 (control, audio,
                           graphics) has taken so many more pieces
      report DIR           once the ports have been quiet for a moment, write DIR/report.json and
                           DIR/PORT.bin (see EmulatorReport)
      quit                 (or the end of the input) returns
    A transport adds through its hooks what it knows beyond the model, and commands of its own.
*/
class EmulatorCommands
{
public:
    struct Hooks
    {
        /** What the transport tells of each port, and beside the ports, in the report. */
        EmulatorReport::AddDetails addDetails;
        EmulatorReport::AddToReport addToReport;

        /** What the transport forgets on clear, beside what the model forgets. */
        std::function<void()> clear;

        /** A command of the transport's own: false when the words are none of its commands,
            else it has done it and answer is "ok" or "error: ...". */
        std::function<bool (const juce::StringArray& words, juce::String& answer)> command;
    };

    static void Run (EmulatedQorvan& device, const Hooks& hooks);
};
