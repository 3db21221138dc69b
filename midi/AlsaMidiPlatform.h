#pragma once

#include "midi/MidiPlatform.h"

/**
    The ALSA sequencer beneath the MIDI seam (Linux).

    Devices are the sequencer ports of other clients, listed in the sequencer's order: inputs are the
    ports others may read from, outputs those they may write to.

    An opened output of a sound card's port (a hardware port of the card's kernel client, which
    bridges to one of the card's raw MIDI substreams) writes to that substream itself, whole
    messages only and only when the kernel's buffer has room for all of a message: the bridge would
    take every event and drop what does not fit when the device drains slowly. The substream is
    ours alone while open; one that another program holds cannot be opened. Any other output is a
    port of ours connected to the device's port; every message goes out at once to its subscribers,
    a SysEx piece as one event carrying exactly its bytes.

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

    /** The sequencer client number of ours that the outputs belong to; -1 without a sequencer. */
    int GetClientId() const noexcept;

    juce::StringArray GetInputDeviceNames() override;
    juce::StringArray GetOutputDeviceNames() override;
    std::unique_ptr<Input> OpenInputDevice (int index, InputCallback* callback) override;
    std::unique_ptr<Output> OpenOutputDevice (int index) override;

    /** The name our sequencer clients go by: the application's name, or the product's. */
    static juce::String GetClientName();

    /** The pool of events a client of ours can hold before the sender is told it is full. */
    static constexpr int smInputPoolEvents = 2000;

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
    class AlsaRawOutput;

    juce::Array<Device> ListDevices (bool inputs) const;
    /** False when the device is no raw MIDI substream; else true, with output null if it could
        not be opened. */
    bool OpenRawOutput (const Device& device, std::unique_ptr<Output>& output);

    std::shared_ptr<Client> mClient;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaMidiPlatform)
};
