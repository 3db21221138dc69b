#include "midi/CoreMidiEndpointName.h"

juce::String CoreMidiEndpointName::Compose (const juce::String& deviceName,
                                            const juce::String& entityName,
                                            const juce::String& endpointName,
                                            bool hasEntity)
{
    if (! hasEntity)
        return endpointName;

    const auto& own = endpointName.isNotEmpty() ? endpointName : entityName;

    if (deviceName.isEmpty() || own.startsWith (deviceName))
        return own;

    if (own.isEmpty())
        return deviceName;

    return deviceName + " " + own;
}
