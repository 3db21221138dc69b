// The emulated QorvanII as a client of the ALSA sequencer, for rehearsals against the real kernel.
//
//   qv2-alsa-emulator [--witness "PORT,PORT,PORT"]
//
// Creates the device's three ports, runs the device model on them and says "ready". Then it takes
// one command a line on standard input, and answers each with "ok" (or "error: ..."):
//   clear                forget what the ports took so far
//   unplug PORT PIECES   take the whole device away once port 0, 1 or 2 (control, audio, graphics)
//                        has taken so many more pieces
//   report DIR           once the ports have been quiet for a moment, write DIR/report.json (per
//                        port: images verified, the pieces' sizes and arrival times, problems) and
//                        DIR/PORT.bin (the bytes each port took)
//   quit                 (or the end of the input) close the client and leave
// --witness (or QV2_ALSA_WITNESS) names, for the control, audio and graphics ports in this order,
// another client's port that every writer to ours is connected to as well.

#include "tools/alsa-emulator/AlsaQorvanClient.h"
#include "tools/emulator/EmulatorReport.h"

#include <iostream>
#include <string>

int main (int argc, char** argv)
{
    const juce::ArgumentList arguments (argc, argv);

    EmulatedQorvan device;
    AlsaQorvanClient client (device);

    if (! client.IsOpen())
    {
        std::cerr << "qv2-alsa-emulator: no ALSA sequencer" << std::endl;
        return 1;
    }

    auto witnesses = arguments.getValueForOption ("--witness");

    if (witnesses.isEmpty())
        witnesses = juce::SystemStats::getEnvironmentVariable ("QV2_ALSA_WITNESS", {});

    if (witnesses.isNotEmpty())
    {
        const auto names = juce::StringArray::fromTokens (witnesses, ",", "");

        for (int i = 0; i < EmulatedQorvan::smNumProcessors && i < names.size(); ++i)
        {
            if (! client.SetWitness ((EmulatedQorvan::Processor) i, names[i].trim()))
            {
                std::cerr << "qv2-alsa-emulator: no port named " << names[i].trim() << std::endl;
                return 2;
            }
        }
    }

    client.Start();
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
                                                        {
                                                            details.setProperty ("plugged", client.IsPlugged (port));
                                                            details.setProperty ("witness_connections", client.GetNumWitnessConnections (port));
                                                        });
            std::cout << (written ? "ok" : "error: cannot write the report") << std::endl;
        }
        else
        {
            std::cout << "error: unknown command " << juce::String (line).quoted() << std::endl;
        }
    }

    return 0;
}
