#include "midi/winmm/WinMmPortName.h"

#include <gtest/gtest.h>

// The names Windows may give the device's ports, and what the updater looks for. No one has seen
// the real names: the schemes are the documented and reported ones.

TEST (WinMmPortNameTest, TheDevicesPortsGetTheirNamesFromEitherSchemeAndOthersKeepTheirs)
{
    struct Case
    {
        const char* windowsName;
        bool isInput;
        const char* expected;
    };

    const Case cases[] = {
        // The USB audio driver's older scheme, numbered in the cable order.
        { "Qorvan mkII", false, "Qorvan mkII Control" },
        { "MIDIOUT2 (Qorvan mkII)", false, "Qorvan mkII Audio" },
        { "MIDIOUT3 (Qorvan mkII)", false, "Qorvan mkII Graphics" },
        { "Qorvan mkII", true, "Qorvan mkII Control" },
        { "MIDIIN2 (Qorvan mkII)", true, "Qorvan mkII Audio" },
        { "MIDIIN3 (Qorvan mkII)", true, "Qorvan mkII Graphics" },

        // A direction's numbers are its own; no fourth cable, no first number, no leading zero.
        { "MIDIIN2 (Qorvan mkII)", false, "MIDIIN2 (Qorvan mkII)" },
        { "MIDIOUT2 (Qorvan mkII)", true, "MIDIOUT2 (Qorvan mkII)" },
        { "MIDIOUT4 (Qorvan mkII)", false, "MIDIOUT4 (Qorvan mkII)" },
        { "MIDIOUT1 (Qorvan mkII)", false, "MIDIOUT1 (Qorvan mkII)" },
        { "MIDIOUT02 (Qorvan mkII)", false, "MIDIOUT02 (Qorvan mkII)" },
        { "MIDIOUT2 (Qorvan mkIII)", false, "MIDIOUT2 (Qorvan mkIII)" },

        // From the jacks' strings: the product and the jack, the jack holding the product again
        // (cut to WinMM's 31 characters), or after a separator.
        { "Qorvan mkII Control", false, "Qorvan mkII Control" },
        { "Qorvan mkII Audio", true, "Qorvan mkII Audio" },
        { "Qorvan mkII Qorvan mkII Audio", false, "Qorvan mkII Audio" },
        { "Qorvan mkII Qorvan mkII Graphic", false, "Qorvan mkII Graphics" },
        { "Qorvan mkII Qorvan mkII Graphi", false, "Qorvan mkII Qorvan mkII Graphi" },
        { "Qorvan mkII _ Graphics", true, "Qorvan mkII Graphics" },
        { "Qorvan mkII - Control", false, "Qorvan mkII Control" },

        // Everything else passes unchanged, also what only looks like the device.
        { "Qorvan mkII MIDI 1", false, "Qorvan mkII MIDI 1" },
        { "Qorvan mkII Controller", false, "Qorvan mkII Controller" },
        { "Qorvan mkIIControl", false, "Qorvan mkIIControl" },
        { "qorvan mkII", false, "qorvan mkII" },
        { "2- Qorvan mkII", false, "2- Qorvan mkII" },
        { "Microsoft GS Wavetable Synth", false, "Microsoft GS Wavetable Synth" },
        { "MIDIOUT2 (USB Keyboard)", false, "MIDIOUT2 (USB Keyboard)" },
        { "", true, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WinMmPortName::Map (c.windowsName, c.isInput), juce::String (c.expected)) << c.windowsName << (c.isInput ? " (input)" : " (output)");
}
