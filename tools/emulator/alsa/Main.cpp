// The emulated QorvanII as a client of the ALSA sequencer, for rehearsals against the real kernel.
//
//   qv2-alsa-emulator [--witness "PORT,PORT,PORT"]
//
// Creates the device's three ports, runs the device model on them and takes the commands that
// EmulatorCommands describes (clear, unplug, report, quit).
// --witness (or QV2_ALSA_WITNESS) names, for the control, audio and graphics ports in this order,
// another client's port that every writer to ours is connected to as well.

#include "tools/emulator/EmulatorCommands.h"
#include "tools/emulator/alsa/AlsaQorvanClient.h"

#include <iostream>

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

    EmulatorCommands::Hooks hooks;
    hooks.addDetails = [&client] (EmulatedQorvan::Processor port, juce::DynamicObject& details)
    {
        details.setProperty ("plugged", client.IsPlugged (port));
        details.setProperty ("witness_connections", client.GetNumWitnessConnections (port));
    };

    client.Start();
    EmulatorCommands::Run (device, hooks);
    return 0;
}
