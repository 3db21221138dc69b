#pragma once

#include "midi/MidiPlatform.h"

class MidiOutputCloser;

/**
    The ALSA sequencer beneath the MIDI seam (Linux).

    Devices are the sequencer ports of other clients, listed in the sequencer's order: inputs are the
    ports others may read from, outputs those they may write to.

    An opened output is a port of ours connected to the device's port; every message goes out at
    once to its subscribers, a SysEx piece as one event carrying exactly its bytes. For a sound
    card's port (a hardware port of the card's kernel client, which writes into one of the card's
    raw MIDI substreams) a message goes out only when the substream's buffer has room for all of
    it, since the card's port drops what does not fit when the device drains slowly; and such a
    port that another program writes to as well cannot be opened, since its bytes would go between
    ours. Such a port's output is on a sequencer client of its own, and when its buffer still holds
    bytes or its device has stalled it is closed on a thread of the platform's own: the kernel then
    waits for the device to take them, and until it is done that port cannot be opened again.

    An opened input is a port of ours, on a client of its own, that the device's port is connected
    to; a thread of the input's own reads it, joins split SysEx and delivers complete messages.

    Without a sequencer (no /dev/snd/seq) the platform lists nothing and opens nothing.
*/
class AlsaMidiPlatform : public MidiPlatform
{
public:
    AlsaMidiPlatform();
    ~AlsaMidiPlatform() override;

    /** Whether the sequencer could be opened. */
    bool IsAvailable() const noexcept;

    /** The sequencer client number of ours that lists the devices and that the outputs to ports
        other than a sound card's belong to; -1 without a sequencer. */
    int GetClientId() const noexcept;

    juce::StringArray GetInputDeviceNames() override;
    juce::StringArray GetOutputDeviceNames() override;
    std::unique_ptr<Input> OpenInputDevice (int index, InputCallback* callback) override;
    std::unique_ptr<Output> OpenOutputDevice (int index) override;
    bool IsClosingOutputs() override;

    /** For a sound card's port: the clients other than ours connected to write to it, by the names
        they gave the sequencer; with none, a program that holds the card's raw MIDI output
        itself, by its process name. */
    juce::StringArray GetOtherWriters (int outputIndex) override;

    /** The pool of events a client of ours can hold before the sender is told it is full. */
    static constexpr int smInputPoolEvents = 2000;

    /** How long a card's output that still holds bytes when it closes is left to drain: long
        enough for a device still taking bytes to take a message in flight, short against the
        kernel's 10 s for one that takes nothing more. */
    static constexpr int smDrainGraceMs = 250;

private:
    struct Device
    {
        int client;
        int port;
        juce::String name;

        /** The sound card of a kernel client's hardware port; -1 for any other port. */
        int card = -1;
    };

    class Client;
    class AlsaInput;
    class AlsaOutput;

    juce::Array<Device> ListDevices (bool inputs) const;

    /** What names the device's port to the closer. */
    static juce::String GetClosingKey (const Device& device);

    std::shared_ptr<Client> mClient;
    std::shared_ptr<MidiOutputCloser> mCloser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaMidiPlatform)
};
