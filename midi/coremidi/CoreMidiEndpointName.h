#pragma once

#include <juce_core/juce_core.h>

/**
    The name a CoreMIDI source or destination goes by, so that the device's ports show the names
    they have on Linux ("Qorvan mkII Control" for the endpoint "Control" of the device
    "Qorvan mkII").
*/
class CoreMidiEndpointName
{
public:
    /** An endpoint of an entity: the device's name, a space, then the endpoint's name (the
        entity's when the endpoint has none), unless that already begins with the device's name
        ignoring case, with what ends in spaces trimmed there; with no device name, that name
        alone, as it is. An endpoint without an entity (a program's virtual port): its own name.
        The names are kMIDIPropertyName of each object, empty where it has none. This is the rule
        of JUCE 7's own CoreMIDI code (getEndpointInfo in juce_mac_CoreMidi.mm), which trims only
        the end, and only of a name it put together. */
    static juce::String Compose (const juce::String& deviceName,
                                 const juce::String& entityName,
                                 const juce::String& endpointName,
                                 bool hasEntity);
};
