#include "midi/coremidi/CoreMidiEndpointName.h"

#include <gtest/gtest.h>

TEST (CoreMidiEndpointName, DeviceNameThenTheEndpointsUnlessItAlreadyBeginsWithItInAnyCase)
{
    struct Row
    {
        const char* device;
        const char* entity;
        const char* endpoint;
        bool hasEntity;
        const char* expected;
    };

    const Row rows[] = {
        // The device's USB ports, as docs/usb-device.md describes them.
        { "Qorvan mkII", "Control", "Control", true, "Qorvan mkII Control" },
        { "Qorvan mkII", "Audio", "Audio", true, "Qorvan mkII Audio" },
        { "Qorvan mkII", "Graphics", "Graphics", true, "Qorvan mkII Graphics" },
        { "Qorvan mkII", "Graphics", "", true, "Qorvan mkII Graphics" },
        { "Qorvan mkII", "", "Control", true, "Qorvan mkII Control" },
        { "Qorvan mkII", "Qorvan mkII Control", "Qorvan mkII Control", true, "Qorvan mkII Control" },
        { "Qorvan mkII", "Control", "Qorvan mkII Control", true, "Qorvan mkII Control" },
        // As JUCE 7 names them: the device's name in any case counts, the end of what it puts
        // together is trimmed, a name it does not put together is left as it is.
        { "Qorvan mkII", "Port 1", "qorvan mkII Control", true, "qorvan mkII Control" },
        { "Qorvan mkII", "Port 1", "QORVAN MKII Audio", true, "QORVAN MKII Audio" },
        { "QORVAN mkII", "Audio", "Qorvan MKII", true, "Qorvan MKII" },
        { "Qorvan mkII", "Control", "Qorvan mk", true, "Qorvan mkII Qorvan mk" },
        { "Qorvan mkII", "Control ", "", true, "Qorvan mkII Control" },
        { "Qorvan mkII ", "", "", true, "Qorvan mkII" },
        { "Qorvan mkII", "", "Control  ", true, "Qorvan mkII Control" },
        { "Qorvan mkII", "", "qorvan mkII Control ", true, "qorvan mkII Control " },
        { "", "", " Control ", true, " Control " },
        { "Qorvan mkII", "", "", true, "Qorvan mkII" },
        { "", "Control", "Control", true, "Control" },
        { "", "Control", "", true, "Control" },
        // A program's virtual port has no entity: its own name, however it begins.
        { "", "", "Qorvan mkII Control", false, "Qorvan mkII Control" },
        { "Qorvan mkII", "Control", "Control", false, "Control" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.device) + " / " + row.entity + " / " + row.endpoint);
        EXPECT_EQ (CoreMidiEndpointName::Compose (row.device, row.entity, row.endpoint, row.hasEntity), juce::String (row.expected));
    }
}
