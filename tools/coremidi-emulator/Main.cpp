// The emulated QorvanII as a CoreMIDI client of the Mac's MIDI server, for the updater and for
// rehearsals against the real system.
//
//   qv2-coremidi-emulator
//
// Creates a virtual source and destination for each of the device's three ports, runs the device
// model on them and says "ready". Then it takes one command a line on standard input, and answers
// each with "ok" (or "error: ..."):
//   clear                forget what the ports took so far
//   unplug PORT PIECES   take the whole device away once port 0, 1 or 2 (control, audio, graphics)
//                        has taken so many more pieces
//   report DIR           write DIR/report.json and DIR/PORT.bin, as qv2-alsa-emulator does
//   quit                 (or the end of the input) close the client and leave

#include "tools/coremidi-emulator/CoreMidiQorvanClient.h"
#include "tools/emulator/EmulatorReport.h"

#include <iostream>
#include <string>

int main()
{
    EmulatedQorvan device;
    CoreMidiQorvanClient client (device);

    if (! client.IsOpen())
    {
        std::cerr << "qv2-coremidi-emulator: the MIDI server made no client or endpoints" << std::endl;
        return 1;
    }

    std::cout << "ready" << std::endl;

    for (std::string line; std::getline (std::cin, line);)
    {
        const auto words = juce::StringArray::fromTokens (juce::String (line), " ", "");
        const auto command = words[0];

        if (command == "quit")
            break;

        if (command == "clear")
        {
            device.ClearRecords();
            std::cout << "ok" << std::endl;
        }
        else if (command == "unplug" && words.size() == 3 && juce::isPositiveAndBelow (words[1].getIntValue(), EmulatedQorvan::smNumProcessors))
        {
            device.UnplugAfterPieces ((EmulatedQorvan::Processor) words[1].getIntValue(), words[2].getIntValue(), true);
            std::cout << "ok" << std::endl;
        }
        else if (command == "report" && words.size() >= 2)
        {
            const auto written = EmulatorReport::Write (device,
                                                        juce::File (juce::String (line).fromFirstOccurrenceOf (" ", false, false)),
                                                        [&client] (EmulatedQorvan::Processor port, juce::DynamicObject& details)
                                                        { details.setProperty ("plugged", client.IsPlugged (port)); });
            std::cout << (written ? "ok" : "error: cannot write the report") << std::endl;
        }
        else
        {
            std::cout << "error: unknown command " << juce::String (line).quoted() << std::endl;
        }
    }

    return 0;
}
