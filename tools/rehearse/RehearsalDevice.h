#pragma once

#include "RehearsalOptions.h"
#include "midi/MidiPlatform.h"

#include <map>
#include <memory>
#include <vector>

/**
    The device side of a rehearsal: the MIDI platform the updater runs on, and the device behind
    it that receives the firmware and checks it.

    The virtual edition keeps the emulated device in this process. The ALSA editions run the
    updater on the ALSA platform and the emulated device in a process of its own, as a sequencer
    client or as a USB device on the kernel's bus, and read what the device found from the report
    that process writes. Only Create knows which one is used.
*/
class RehearsalDevice
{
public:
    /** One message a port took from the updater. */
    struct Piece
    {
        int size = 0;

        /** juce::Time::getMillisecondCounterHiRes() when it arrived. */
        double timeMs = 0.0;
    };

    /** What one port took since ClearRecords. */
    struct PortRecord
    {
        std::vector<juce::uint8> bytes;
        std::vector<Piece> pieces;
        int imagesVerified = 0;

        /** Faults the device found in the port's stream or its images. */
        juce::StringArray problems;
    };

    virtual ~RehearsalDevice() = default;

    /** The platform for the updater's MIDI manager; called once, before Connect. */
    virtual std::unique_ptr<MidiPlatform> CreatePlatform() = 0;

    /** Plugs the device in; the manager that owns the platform exists by now. */
    virtual bool Connect (juce::String& error) = 0;

    /** Takes the device away from the platform; called before the manager goes. */
    virtual void Disconnect() = 0;

    /** Unplugs the whole device once the port has taken so many pieces (counted from ClearRecords). */
    virtual void UnplugAfterPieces (const juce::String& portName, int pieces) = 0;

    /** Forgets what the ports took so far (the identity requests before an update). */
    virtual void ClearRecords() = 0;

    /** What the port took, once the update has ended. */
    virtual PortRecord GetRecord (const juce::String& portName) = 0;

    /** After GetRecord: the shortest time in which the device's own pace (rates, pauses) let it
        take what it took since ClearRecords; 0 when it sets none. */
    virtual double GetLimitSeconds() { return 0.0; }

    /** A command of the device's own (a drain rate, a replug...); false with error set when the
        device does not know it or it failed. */
    virtual bool Command (const juce::String& command, juce::String& error)
    {
        error = "this device takes no command " + command.quoted();
        return false;
    }

    /** Writes to the folder, per port, what the platform handed to the system, where the device
        side can see it; false with error set when a file cannot be written. */
    virtual bool CaptureHanded (const juce::File& directory, juce::String& error)
    {
        juce::ignoreUnused (directory, error);
        return true;
    }

    /** What an emulator wrote with EmulatorReport into the folder: each port's record, by its
        name, and the shortest time its pace allowed (limit_s, 0 when it sets none). */
    static void ReadEmulatorReport (const juce::File& directory, std::map<juce::String, PortRecord>& records, double& limitSeconds);

    /** The device side for the options' platform: "virtual", "coremidi" (a CoreMIDI client, with
        the CoreMIDI stand-in where there is no CoreMIDI), "winmm" (a device of the WinMM stand-in's
        driver, where there is no WinMM), "wine" (the product's WinMM platform over the emulated
        device as Wine's MIDI driver, in the Windows build under Wine), or "alsa" (a sequencer client) or "usb"
        (a USB device) on Linux; null with error set for any other. */
    static std::unique_ptr<RehearsalDevice> Create (const RehearsalOptions& options, juce::String& error);
};
