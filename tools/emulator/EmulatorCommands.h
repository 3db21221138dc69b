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
*/
class EmulatorCommands
{
public:
    static void Run (EmulatedQorvan& device, const EmulatorReport::AddDetails& addDetails);
};
