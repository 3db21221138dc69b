#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <alsa/asoundlib.h>

/**
    Hands messages to the subscribers of one sequencer port at once (direct dispatch, no queue).

    A SysEx, or a piece of one that is no complete MIDI message on its own (no F0, or no F7), goes
    out as SND_SEQ_EVENT_SYSEX events that carry exactly its bytes: one event for a piece of up to
    smMaxEventBytes, consecutive events of that size for a longer message. Any other message is
    encoded into its event afresh, so nothing is carried from one message to the next.
*/
class AlsaEventSender
{
public:
    AlsaEventSender (snd_seq_t* sequencer, int port);
    ~AlsaEventSender();

    /** True only if the sequencer took every byte. */
    bool Send (const juce::uint8* data, int size);

    static constexpr int smMaxEventBytes = 512;

private:
    bool Output (snd_seq_event_t& event);

    snd_seq_t* mSequencer;
    int mPort;
    snd_midi_event_t* mEncoder = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlsaEventSender)
};
