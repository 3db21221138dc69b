#pragma once

#include "tools/emulator/EmulatedQorvan.h"

#include <alsa/asoundlib.h>

#include <array>

/**
    Puts an emulated QorvanII on the ALSA sequencer: one client with the device's three ports, each
    readable and writable by others, under the device's port names. What arrives on a port goes to
    the model's port as it came, one event at a time; what the model sends leaves from its port to
    the port's subscribers. The model's unplug deletes the port.

    For a witness: a port of another client can be named for each of ours, and whoever connects to
    write to our port is also connected to that one, so that it receives the same events from the
    kernel, untouched by us.
*/
class AlsaQorvanClient : public EmulatedQorvan::Transport,
                         private juce::Thread
{
public:
    explicit AlsaQorvanClient (EmulatedQorvan& device);
    ~AlsaQorvanClient() override;

    bool IsOpen() const noexcept { return mHandle != nullptr; }
    int GetClientId() const noexcept;

    /** Whoever subscribes to write to port is connected to the witness port too. */
    bool SetWitness (EmulatedQorvan::Processor port, const juce::String& witnessPortName);

    /** How many writers of port were connected to its witness. */
    int GetNumWitnessConnections (EmulatedQorvan::Processor port) const;

    /** Starts reading; the ports exist from construction on. */
    void Start();

    void SendToHost (EmulatedQorvan::Processor port, const juce::MidiMessage& message) override;
    void Unplug (EmulatedQorvan::Processor port) override;

    bool IsPlugged (EmulatedQorvan::Processor port) const;

private:
    void run() override;
    void Take (const snd_seq_event_t& event);
    int ProcessorOf (int port) const;

    struct Port
    {
        int id = -1;
        snd_seq_addr_t witness { 0, 0 };
        bool hasWitness = false;
        int witnessConnections = 0;
    };

    EmulatedQorvan& mDevice;
    snd_seq_t* mHandle = nullptr;
    snd_midi_event_t* mDecoder = nullptr;
    std::array<Port, EmulatedQorvan::smNumProcessors> mPorts;
    juce::CriticalSection mLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaQorvanClient)
};
