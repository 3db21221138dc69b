#pragma once

#include <juce_core/juce_core.h>

/**
    The name a WinMM port goes by, so that the device's ports show the names they have on Linux
    and macOS ("Qorvan mkII Control", "Qorvan mkII Audio", "Qorvan mkII Graphics").

    Windows names a USB MIDI device's ports in one of two ways:
    - the older scheme of its USB audio driver: the product name for the first port of a direction,
      "MIDIOUTn (product)" and "MIDIINn (product)" for the n-th, numbered in the order the ports
      enumerate, which for this device is its cable order (Control, Audio, Graphics);
    - from the jacks' own strings, "product jack" ("Qorvan mkII Control"), where the jack string
      may carry the product name itself ("Qorvan mkII Qorvan mkII Control", cut to the 31
      characters WinMM keeps) or stand after a separator ("Qorvan mkII _ Control").
    Every other name passes unchanged, as do the device's names that fit neither scheme.
*/
class WinMmPortName
{
public:
    /** The name for the port Windows calls windowsName (the szPname of its caps). */
    static juce::String Map (const juce::String& windowsName, bool isInput);

    /** iProduct of the device. */
    static const char* const smProductName;

    /** The longest name WinMM gives, in characters (MAXPNAMELEN less the terminator). */
    static constexpr int smMaxNameLength = 31;
};
