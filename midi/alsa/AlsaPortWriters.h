#pragma once

#include <juce_core/juce_core.h>

#include <alsa/asoundlib.h>

#include <vector>

/**
    Who writes to a sequencer port: the ports connected to send to it, which of them are ours, and,
    for a sound card's port, the programs other than ours by name, among them one that holds the
    card's raw MIDI output itself.
*/
class AlsaPortWriters
{
public:
    /** The ports connected to write to the port (the senders to it), ours among them. */
    static std::vector<snd_seq_addr_t> GetWriters (snd_seq_t* handle, snd_seq_addr_t port);

    /** Whether a port other than ours is connected to write to the port. */
    static bool IsWrittenByOthers (snd_seq_t* handle, snd_seq_addr_t port, snd_seq_addr_t ours);

    /** Whether a client is one of ours: the clients of this process that go by our name (the
        listing client, each input's, each sound card output's, also one still closing). */
    static bool IsOwnClient (snd_seq_client_info_t* info);
    static bool IsOwnClient (snd_seq_t* handle, int client);

    /** For the port of a card's raw MIDI output substream: the clients other than ours (ourClient
        and our own clients) connected to write to it, by the names they gave the sequencer; with
        none, a program that holds the substream itself, by its process name. */
    static juce::StringArray GetOtherWriters (snd_seq_t* handle, int ourClient, snd_seq_addr_t port, int card, int rawDevice, int subdevice);
};
