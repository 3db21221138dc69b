#include "midi/coremidi/CoreMidiEndpointName.h"

juce::String CoreMidiEndpointName::Compose (const juce::String& deviceName,
                                            const juce::String& entityName,
                                            const juce::String& endpointName,
                                            bool hasEntity)
{
    if (! hasEntity)
        return endpointName;

    const auto& own = endpointName.isNotEmpty() ? endpointName : entityName;

    // JUCE 7's rule, so that the ports keep the names JUCE gave them: the device's name in front
    // unless the name already begins with it in any case, and then no space left at the end.
    if (deviceName.isEmpty() || own.startsWithIgnoreCase (deviceName))
        return own;

    return (deviceName + " " + own).trimEnd();
}
