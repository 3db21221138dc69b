#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/**
    The QorvanII as a class-compliant USB MIDI 1.0 full-speed function: its descriptors, its answers
    to the standard control requests, and the conversion between USB-MIDI event packets and the
    MIDI byte stream of each cable.

    The kernel names the sequencer client after iProduct and each port "<iProduct> <iJack>", so the
    embedded jacks carry the last word of the updater's port names: cable 0 "Control", 1 "Audio",
    2 "Graphics".
*/
class UsbMidiFunction
{
public:
    static constexpr int smNumCables = 3;
    static constexpr int smMaxPacketSize = 64;
    static constexpr int smOutEndpoint = 1;
    static constexpr int smInEndpoint = 1;

    /** What a control transfer gets: a stall, or these bytes (none for a request without data). */
    struct ControlAnswer
    {
        bool stall = false;
        std::vector<juce::uint8> data;
    };

    static std::vector<juce::uint8> GetDeviceDescriptor();
    static std::vector<juce::uint8> GetConfigurationDescriptor();

    /** The string descriptor of an index; empty when there is none. */
    static std::vector<juce::uint8> GetStringDescriptor (int index);

    /** The eight setup bytes of a control transfer on endpoint 0. */
    ControlAnswer AnswerControl (const std::array<juce::uint8, 8>& setup);

    /** Read on any thread: the host configures the device on the link's thread. */
    bool IsConfigured() const noexcept { return mConfiguration.load() != 0; }

    /** As the device comes up again after an unplug. */
    void Reset() noexcept { mConfiguration = 0; }

    //==============================================================================
    /** How many MIDI bytes an event packet of this code index number carries (0 for reserved). */
    static int GetNumBytes (juce::uint8 codeIndex);

    /** Takes event packets (four bytes each) and hands on each packet's MIDI bytes with its cable. */
    static void DecodePackets (const juce::uint8* data,
                               int size,
                               const std::function<void (int cable, const juce::uint8* bytes, int size)>& take);

    /** One complete MIDI message (a whole SysEx, or a short message) as event packets on a cable. */
    static std::vector<juce::uint8> EncodeMessage (int cable, const juce::uint8* bytes, int size);

private:
    std::atomic<int> mConfiguration { 0 };
};
