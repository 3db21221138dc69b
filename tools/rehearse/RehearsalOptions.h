#pragma once

#include <juce_core/juce_core.h>

/** What the rehearsal was asked to do, read from its command line. */
struct RehearsalOptions
{
    /** "regular" or "brisen". */
    juce::String mode = "regular";

    /** Where the device side lives: "virtual" (in this process), "coremidi", "winmm", "alsa" or "usb". */
    juce::String platform = "virtual";

    /** The CoreMIDI call for sending: "packets" (MIDISend, the platform's default) or "events"
        (MIDISendEventList where the system has it). */
    juce::String coremidiCall = "packets";

    /** The WinMM stand-in's driver: "synchronous", "queued", "busy", "stalled" or "unplugged". */
    juce::String winmmDriver = "synchronous";

    /** Folder for the captured bytes; empty for none. */
    juce::String captureDirectory;

    /** Unplug the whole device once this port has taken so many pieces; empty port for never. */
    juce::String unplugPort;
    int unplugAfterPieces = 0;

    /** Commands for the device, given once the versions are read, before the update. */
    juce::StringArray deviceCommands;

    /** After a completed update the device goes off the bus and comes back, as after a restart. */
    bool replug = false;

    /** Reads the arguments (without the program's name); false with error set when they are wrong. */
    bool Parse (const juce::StringArray& arguments, juce::String& error);

    static juce::String GetUsage();
};
