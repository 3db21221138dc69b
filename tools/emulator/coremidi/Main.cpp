// The emulated QorvanII as a CoreMIDI client of the Mac's MIDI server, for the updater and for
// rehearsals against the real system.
//
//   qv2-coremidi-emulator
//
// Creates a virtual source and destination for each of the device's three ports, runs the device
// model on them and takes the commands that EmulatorCommands describes (clear, unplug, report,
// quit).

#include "tools/emulator/EmulatorCommands.h"
#include "tools/emulator/coremidi/CoreMidiQorvanClient.h"

#include <iostream>

int main()
{
    EmulatedQorvan device;
    CoreMidiQorvanClient client (device);

    if (! client.IsOpen())
    {
        std::cerr << "qv2-coremidi-emulator: the MIDI server made no client or endpoints" << std::endl;
        return 1;
    }

    EmulatorCommands::Hooks hooks;
    hooks.addDetails = [&client] (EmulatedQorvan::Processor port, juce::DynamicObject& details)
    { details.setProperty ("plugged", client.IsPlugged (port)); };

    EmulatorCommands::Run (device, hooks);
    return 0;
}
