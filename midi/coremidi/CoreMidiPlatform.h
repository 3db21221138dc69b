#pragma once

#include "midi/MidiPlatform.h"

/**
    CoreMIDI beneath the MIDI seam (macOS).

    Devices are the system's sources (inputs) and destinations (outputs) that are online, in the
    system's order, named by CoreMidiEndpointName from the names of the endpoint, its entity and
    its device. Every call asks the system afresh, so a device that has gone is noticed at once.

    An output sends each message at once through one output port of the platform's client, in
    whole groups of three SysEx bytes (CoreMidiSysexGrouper keeps the one or two bytes over at the
    end of a piece for the next), by default as one packet list (MIDISend) laid out by
    CoreMidiPacketListBuilder, on every macOS. MIDISend is what the programs that send large SysEx
    on current macOS use, cut into partial SysEx; nothing published says how the system treats a
    7-bit SysEx whose start, continue and end go in separate event lists, so MIDISendEventList
    (its words from CoreMidiSysexPacker) is used only when the constructor asks for it, for the
    tests and for a Mac to compare the two. Apple lists MIDISend as deprecated: the day a macOS
    drops it, the event lists are ready here and are the default to make. The programs and
    reports behind this are named in docs/coremidi-platform.md.

    A send fails when CoreMIDI answers with an error or the destination is gone or offline.
    CoreMIDI gives no account of a driver's buffer: what it took has left as far as we can know,
    so an output has drained once its send returned.

    An input is an input port of its own connected to the source; CoreMIDI calls it on a thread
    of CoreMIDI's, where CoreMidiInputJoiner makes whole messages of the packets, and a
    MidiDeliveryQueue hands them to the callback on a juce::Thread.
*/
class CoreMidiPlatform : public MidiPlatform
{
public:
    /** The calls the outputs and inputs use: packet lists (MIDISend, MIDIInputPortCreate) on every
        system, or event lists (MIDISendEventList, MIDIInputPortCreateWithProtocol) where the
        system has them, macOS 11 and later, and packet lists before. */
    enum class Calls
    {
        PacketLists,
        EventLists
    };

    explicit CoreMidiPlatform (Calls calls = Calls::PacketLists);
    ~CoreMidiPlatform() override;

    /** Whether the client could be made. */
    bool IsAvailable() const noexcept;

    /** Whether outputs and inputs opened from now use event lists. */
    bool UsesEventLists() const noexcept { return mEventLists; }

    juce::StringArray GetInputDeviceNames() override;
    juce::StringArray GetOutputDeviceNames() override;
    std::unique_ptr<Input> OpenInputDevice (int index, InputCallback* callback) override;
    std::unique_ptr<Output> OpenOutputDevice (int index) override;

private:
    class Client;
    class CoreMidiInput;
    class CoreMidiOutput;

    std::shared_ptr<Client> mClient;
    bool mEventLists = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoreMidiPlatform)
};
