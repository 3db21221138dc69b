// The emulated QorvanII as a USB MIDI device on the kernel's own bus (USB/IP through vhci-hcd,
// no network), for rehearsals through the kernel's USB MIDI driver. Needs root.
//
//   qv2-usb-emulator [--record DIR] [--host-port N]
//
// Plugs the device in, waits until the kernel has made a sound card of it and says "ready". Then
// it takes the commands that EmulatorCommands describes, and its own, one a line on standard input,
// and answers each with "ok" (or "error: ..."):
//   clear                 forget what the ports took so far; the drain counts start again
//   rate BYTES_PER_S [CABLE]
//                         bulk OUT takes that many MIDI bytes a second, of all cables together or
//                         of the one cable's (0: no limit); a transfer waits for the slowest limit
//   pause MS BYTES        and pauses MS milliseconds after every BYTES bytes (BYTES 0: never)
//   stop BYTES            takes nothing more once BYTES bytes were taken since clear (-1: never)
//   unplug PORT PIECES    goes off the bus once port 0, 1 or 2 (control, audio, graphics) has taken
//                         so many pieces since clear, taking nothing after them
//   replug                goes off the bus (if on it) and comes back as a restarted device
//   report DIR            once the ports have been quiet for a moment, write DIR/report.json and
//                         DIR/PORT.bin (see EmulatorReport); limit_s there is the shortest time
//                         in which the settings let the device take what it took since clear
//   quit                  (or the end of the input) go off the bus and leave
// --record (or QV2_USB_RECORD) names a folder for cable-0.bin .. cable-2.bin: every byte each
// cable took, in order, written as it is taken.

#include "tools/emulator/EmulatorCommands.h"
#include "tools/emulator/usb/UsbQorvanDevice.h"

#include <iostream>

int main (int argc, char** argv)
{
    const juce::ArgumentList arguments (argc, argv);

    EmulatedQorvan model;
    UsbQorvanDevice device (model, arguments.containsOption ("--host-port") ? arguments.getValueForOption ("--host-port").getIntValue() : 0);

    auto record = arguments.getValueForOption ("--record");

    if (record.isEmpty())
        record = juce::SystemStats::getEnvironmentVariable ("QV2_USB_RECORD", {});

    if (record.isNotEmpty() && ! device.SetRecordFolder (juce::File::getCurrentWorkingDirectory().getChildFile (record)))
    {
        std::cerr << "qv2-usb-emulator: cannot record into " << record << std::endl;
        return 2;
    }

    juce::String error;

    if (! device.Plug (error))
    {
        std::cerr << "qv2-usb-emulator: " << error << std::endl;
        return 1;
    }

    EmulatorCommands::Hooks hooks;
    hooks.addDetails = [&device] (EmulatedQorvan::Processor, juce::DynamicObject& details)
    { details.setProperty ("plugged", device.IsPlugged()); };
    hooks.addToReport = [&device] (juce::DynamicObject& report)
    { report.setProperty ("limit_s", device.GetLimitMs() / 1000.0); };
    hooks.clear = [&device]
    { device.ClearRecords(); };
    hooks.command = [&device, &error] (const juce::StringArray& words, juce::String& answer)
    {
        const auto command = words[0];
        const auto number = [&words] (int i)
        { return words[i].getLargeIntValue(); };

        if (command == "rate" && (words.size() == 2 || words.size() == 3))
        {
            device.SetDrainRate ((double) number (1), words.size() == 3 ? (int) number (2) : -1);
        }
        else if (command == "pause" && words.size() == 3)
        {
            device.SetPauses ((double) number (1), number (2));
        }
        else if (command == "stop" && words.size() == 2)
        {
            device.StopTakingAfter (number (1));
        }
        else if (command == "replug")
        {
            if (! device.Replug (error))
                answer = "error: " + error;
        }
        else
        {
            return false;
        }

        return true;
    };

    EmulatorCommands::Run (model, hooks);
    return 0;
}
